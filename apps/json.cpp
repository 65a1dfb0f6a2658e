#include "apps/json.h"

#include "support/text.h"

namespace ostra {

namespace {

constexpr int deepest = 64;

class Reader {
public:
    explicit Reader(std::string_view text) : text_{text} {}

    std::optional<JsonValue> document() {
        auto value = parse_value(0);
        skip_blanks();
        if (!value || at_ < text_.size())
            return std::nullopt;
        return value;
    }

private:
    void skip_blanks() {
        while (at_ < text_.size() && is_one_of(text_[at_], " \t\r\n"))
            ++at_;
    }
    bool take(char c) {
        skip_blanks();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    bool take_word(std::string_view word) {
        if (text_.substr(at_).starts_with(word)) {
            at_ += word.size();
            return true;
        }
        return false;
    }

    std::optional<JsonValue> parse_value(int depth) {
        if (depth > deepest)
            return std::nullopt;
        skip_blanks();
        if (at_ >= text_.size())
            return std::nullopt;
        JsonValue value;
        const char c = text_[at_];
        if (c == '{') {
            ++at_;
            value.type = JsonValue::Type::object;
            if (take('}'))
                return value;
            do {
                skip_blanks();
                auto name = parse_string();
                if (!name || !take(':'))
                    return std::nullopt;
                auto member = parse_value(depth + 1);
                if (!member)
                    return std::nullopt;
                value.members.push_back({std::move(*name), std::move(*member)});
            } while (take(','));
            return take('}') ? std::optional{std::move(value)} : std::nullopt;
        }
        if (c == '[') {
            ++at_;
            value.type = JsonValue::Type::array;
            if (take(']'))
                return value;
            do {
                auto item = parse_value(depth + 1);
                if (!item)
                    return std::nullopt;
                value.items.push_back(std::move(*item));
            } while (take(','));
            return take(']') ? std::optional{std::move(value)} : std::nullopt;
        }
        if (c == '"') {
            auto text = parse_string();
            if (!text)
                return std::nullopt;
            value.type = JsonValue::Type::string;
            value.text = std::move(*text);
            return value;
        }
        for (const char *word : {"true", "false"})
            if (take_word(word)) {
                value.type = JsonValue::Type::boolean;
                value.text = word;
                return value;
            }
        if (take_word("null"))
            return value;
        return parse_number();
    }

    std::optional<JsonValue> parse_number() {
        const size_t start = at_;
        if (at_ < text_.size() && text_[at_] == '-')
            ++at_;
        const size_t digits = at_;
        while (at_ < text_.size() && (is_digit(text_[at_]) || is_one_of(text_[at_], ".eE+-")))
            ++at_;
        if (at_ == digits || !is_digit(text_[digits]))
            return std::nullopt;
        JsonValue value;
        value.type = JsonValue::Type::number;
        value.text = std::string{text_.substr(start, at_ - start)};
        return value;
    }

    static void append_utf8(std::string &out, unsigned code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xc0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3f));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xe0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
            out += static_cast<char>(0x80 | (code & 0x3f));
        } else {
            out += static_cast<char>(0xf0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
            out += static_cast<char>(0x80 | (code & 0x3f));
        }
    }

    std::optional<unsigned> parse_hex4() {
        if (at_ + 4 > text_.size())
            return std::nullopt;
        const auto code = parse_integer(text_.substr(at_, 4), 16);
        if (!code || *code < 0)
            return std::nullopt;
        at_ += 4;
        return static_cast<unsigned>(*code);
    }

    std::optional<std::string> parse_string() {
        if (at_ >= text_.size() || text_[at_] != '"')
            return std::nullopt;
        ++at_;
        std::string out;
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            if (c == '"')
                return out;
            if (static_cast<unsigned char>(c) < 0x20)
                return std::nullopt;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ >= text_.size())
                return std::nullopt;
            const char escaped = text_[at_++];
            switch (escaped) {
            case '"':
            case '\\':
            case '/':
                out += escaped;
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                auto code = parse_hex4();
                if (!code)
                    return std::nullopt;
                if (*code >= 0xd800 && *code < 0xdc00 && take_word("\\u")) {
                    const auto low = parse_hex4();
                    if (!low || *low < 0xdc00 || *low >= 0xe000)
                        return std::nullopt;
                    *code = 0x10000 + ((*code - 0xd800) << 10) + (*low - 0xdc00);
                }
                append_utf8(out, *code);
                break;
            }
            default:
                return std::nullopt;
            }
        }
        return std::nullopt;
    }

    std::string_view text_;
    size_t at_ = 0;
};

} // namespace

const JsonValue *JsonValue::member(std::string_view name) const {
    for (const JsonMember &member : members)
        if (member.name == name)
            return &member.value;
    return nullptr;
}

std::optional<JsonValue> parse_json(std::string_view text) { return Reader{text}.document(); }

} // namespace ostra
