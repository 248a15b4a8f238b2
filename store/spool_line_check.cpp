/*
 * Adds a short hash check to the end of a line and takes it off again only when it still matches.
 * Both directions hash the text without its newline, so the two agree on what was checked.
 */
#include "store/spool_line_check.h"

#include <QCryptographicHash>

namespace kestrova {
namespace {

constexpr std::size_t kCheckDigits = 8;

std::string_view withoutNewline(std::string_view line) {
    if (!line.empty() && line.back() == '\n') {
        line.remove_suffix(1);
    }
    return line;
}

} // namespace

std::string lineCheck(std::string_view bytes) {
    const QByteArray hash = QCryptographicHash::hash(
        QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())),
        QCryptographicHash::Sha256);
    return hash.toHex().left(kCheckDigits).toStdString();
}

std::string sealedLine(std::string_view line) {
    const std::string_view text = withoutNewline(line);
    std::string sealed(text);
    sealed += ' ';
    sealed += lineCheck(text);
    sealed += '\n';
    return sealed;
}

std::optional<std::string> unsealedLine(std::string_view line) {
    const std::string_view whole = withoutNewline(line);
    // The shortest sealed line has 9 characters, a space and 8 digits for an empty text; the size
    // test also keeps the index from wrapping below zero.
    if (whole.size() < kCheckDigits + 1 || whole[whole.size() - kCheckDigits - 1] != ' ') {
        return std::nullopt;
    }
    const std::string_view text = whole.substr(0, whole.size() - kCheckDigits - 1);
    if (whole.substr(whole.size() - kCheckDigits) != lineCheck(text)) {
        return std::nullopt;
    }
    std::string plain(text);
    plain += '\n';
    return plain;
}

} // namespace kestrova
