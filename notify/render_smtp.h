#pragma once

#include <optional>
#include <string>
#include <string_view>

// The SMTP client's message, and the quoted-printable encoding that comes with it.

namespace ostra {

struct SmtpMessage {
    std::string_view name; ///< the unit's, which sends it
    std::string_view subject;
    std::string_view recipient;
    std::string_view address;
    std::string_view date_time;
    std::optional<std::string_view> level;
    std::string_view body;
};

/// What follows DATA, up to the line "." that ends it: headers, the unit's facts and the body, in lines
/// ended by CR LF, with a '.' that begins a line doubled. Any line end of the body, a carriage return alone
/// among them, goes out as CR LF.
std::string render_smtp_message(const SmtpMessage &message);

/// Encodes a stream piece by piece.
class QuotedPrintable {
public:
    void add(std::string_view input, std::string &output);
    /// Ends the encoding after the last piece.
    void finish(std::string &output);

private:
    void put(unsigned char byte, std::string &output);
    void step(unsigned char byte, std::string &output);
    void write_pending(std::string &output);
    void wrap(std::string &output);
    void soft_break(std::string &output);

    std::string pending_; ///< the start of a "From " after a line end
    size_t count_ = 0;    ///< characters on the current output line
    int previous_ = 255;
};

} // namespace ostra
