#include "notify/render_smtp.h"

#include "notify/render_mail.h"

#include <fmt/format.h>

namespace ostra {
namespace {

constexpr size_t line_limit = 72;
constexpr std::string_view from_word = "From ";

std::string body_lines(std::string_view body) {
    std::string lines;
    for (;;) {
        // A carriage return alone ends a line as well: sent bare, a server might take it for one.
        const size_t end = body.find_first_of("\r\n");
        const std::string_view line = body.substr(0, end);
        lines += line.starts_with('.') ? "." : "";
        lines.append(line).append("\r\n");
        if (end == body.npos)
            return lines;
        body.remove_prefix(end + (body.substr(end, 2) == "\r\n" ? 2 : 1));
    }
}

} // namespace

std::string render_smtp_message(const SmtpMessage &message) {
    const std::string name = one_line(message.name);
    std::string text = fmt::format("From: {0}\r\nSubject: {1}\r\nSender: {0}\r\nTo: {2}\r\n\r\n", name,
                                   one_line(message.subject), message.recipient);
    text += fmt::format("Server Name: {}\r\nIP Address: {}\r\nDate/Time: {}\r\n", name, message.address,
                        message.date_time);
    if (message.level)
        text += fmt::format("Level: {}\r\n", one_line(*message.level));
    return text + "\r\n" + body_lines(message.body);
}

void QuotedPrintable::add(std::string_view input, std::string &output) {
    for (const char c : input)
        put(static_cast<unsigned char>(c), output);
}

void QuotedPrintable::finish(std::string &output) {
    write_pending(output);
    if (count_ > 0)
        soft_break(output);
}

void QuotedPrintable::put(unsigned char byte, std::string &output) {
    if (!pending_.empty()) {
        if (byte != static_cast<unsigned char>(from_word[pending_.size()])) {
            write_pending(output);
        } else if (pending_.size() + 1 < from_word.size()) {
            pending_ += static_cast<char>(byte);
            return;
        } else {
            // A line that begins "From " would be taken for the start of another mail; the blank follows.
            output += "=46rom";
            count_ += 6;
            previous_ = 'm';
            pending_.clear();
            wrap(output);
        }
    }
    step(byte, output);
}

void QuotedPrintable::step(unsigned char byte, std::string &output) {
    if ((byte < 32 && byte != '\t' && byte != '\n') || byte == '=' || byte > 126 ||
        (byte == '.' && count_ == 0)) {
        constexpr char hex_digits[] = "0123456789ABCDEF";
        output += '=';
        output += hex_digits[byte >> 4];
        output += hex_digits[byte & 0xf];
        count_ += 3;
        previous_ = 'A';
    } else if (byte == '\n') {
        if (previous_ == ' ' || previous_ == '\t')
            output += "=\n";
        output += '\n';
        count_ = 0;
        previous_ = '\n';
    } else if (byte == 'F' && previous_ == '\n') {
        pending_ = "F";
        return;
    } else {
        output += static_cast<char>(byte);
        ++count_;
        previous_ = byte;
    }
    wrap(output);
}

void QuotedPrintable::write_pending(std::string &output) {
    if (pending_.empty())
        return;
    output += pending_;
    count_ += pending_.size();
    previous_ = static_cast<unsigned char>(pending_.back());
    pending_.clear();
    wrap(output);
}

void QuotedPrintable::wrap(std::string &output) {
    if (count_ > line_limit)
        soft_break(output);
}

void QuotedPrintable::soft_break(std::string &output) {
    output += "=\r\n";
    count_ = 0;
    previous_ = '\n';
}

} // namespace ostra
