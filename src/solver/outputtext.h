#pragma once

// Reading the solver's output lines. Nearly every line a solver prints is plain ASCII: those
// are read as the bytes they arrived in, any other line as decoded text. The functions below
// take either form, and the character tests are the same for both (QChar's, whose ASCII branch
// is inline), so that a line gives the same answers whichever way it is read.
#include <QLatin1StringView>
#include <QString>
#include <QStringDecoder>
#include <QStringView>

#include <array>
#include <string_view>

namespace outputtext {

// True when every byte is below 0x80.
bool isAscii(const char* data, qsizetype size);
inline bool isAscii(std::string_view text)
{
    return isAscii(text.data(), qsizetype(text.size()));
}

// A number as the C locale reads it; false for text that is none or not finite.
bool finiteNumber(std::string_view text, double* value);
bool finiteNumber(QStringView text, double* value);
// A number that no double holds as a finite value: "nan" or "inf" (any sign, any case) or one
// too large ("1e999"). One too small ("1e-999") is not among them: it is as good as zero.
bool nonFiniteNumber(std::string_view text);
bool nonFiniteNumber(QStringView text);

// Writes the value as printf's "%g" does (six significant digits) from `first` on, in at most
// 32 characters; returns the end of what it wrote.
char* printG(char* first, double value);

// Whole decimal digits as QString::toInt reads them: 0 when they do not fit.
int digitsValue(std::string_view digits);
int digitsValue(QStringView digits);

inline char16_t at(std::string_view text, qsizetype i)
{
    return char16_t(static_cast<unsigned char>(text[size_t(i)]));
}
inline char16_t at(QStringView text, qsizetype i)
{
    return text[i].unicode();
}
// Character classes at a place of the text: QChar's, looked up in a table made from QChar's
// own tests for the bytes of an ASCII line (other bytes have none).
enum CharClass : unsigned char { kSpace = 1, kDigit = 2, kWordChar = 4, kNumberChar = 8 };
extern const std::array<unsigned char, 256> kAsciiClasses;
inline bool hasClass(std::string_view text, qsizetype i, CharClass c)
{
    return (kAsciiClasses[static_cast<unsigned char>(text[size_t(i)])] & c) != 0;
}
inline bool hasClass(QStringView text, qsizetype i, CharClass c)
{
    const char16_t ch = text[i].unicode();
    switch (c) {
    case kSpace:
        return QChar::isSpace(ch);
    case kDigit:
        return QChar::isDigit(ch);
    case kWordChar:  // letters, digits and the underscore
        return QChar::isLetterOrNumber(ch) || ch == u'_';
    case kNumberChar:  // what a solver prints numbers with
        return QChar::isDigit(ch) || ch == u'e' || ch == u'E' || ch == u'+' || ch == u'-' || ch == u'.';
    }
    return false;
}

inline qsizetype size(std::string_view text)
{
    return qsizetype(text.size());
}
inline qsizetype size(QStringView text)
{
    return text.size();
}
// The part from `from` on, at most `count` characters (-1: all); empty when out of range.
inline std::string_view mid(std::string_view text, qsizetype from, qsizetype count = -1)
{
    if (from < 0 || from > size(text))
        return {};
    return text.substr(size_t(from), count < 0 ? std::string_view::npos : size_t(count));
}
inline QStringView mid(QStringView text, qsizetype from, qsizetype count = -1)
{
    return text.mid(from, count);
}
std::string_view trimmed(std::string_view text);
inline QStringView trimmed(QStringView text)
{
    return text.trimmed();
}
inline QString toQString(std::string_view text)
{
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}
inline QString toQString(QStringView text)
{
    return text.toString();
}

// Searches for an ASCII word; -1 when it is not there.
qsizetype find(std::string_view text, std::string_view word, qsizetype from = 0,
               Qt::CaseSensitivity cs = Qt::CaseSensitive);
inline qsizetype find(QStringView text, std::string_view word, qsizetype from = 0,
                      Qt::CaseSensitivity cs = Qt::CaseSensitive)
{
    return text.indexOf(QLatin1StringView(word.data(), qsizetype(word.size())), from, cs);
}
template <typename View>
bool contains(View text, std::string_view word, Qt::CaseSensitivity cs = Qt::CaseSensitive)
{
    return find(text, word, 0, cs) >= 0;
}
bool startsWithNoCase(std::string_view text, std::string_view word);
// Inline: most calls compare a few characters, fewer than a library call costs.
inline bool startsWith(std::string_view text, std::string_view word, Qt::CaseSensitivity cs = Qt::CaseSensitive)
{
    if (word.size() > text.size())
        return false;
    if (cs == Qt::CaseInsensitive)
        return startsWithNoCase(text, word);
    for (size_t i = 0; i < word.size(); ++i)
        if (text[i] != word[i])
            return false;
    return true;
}
inline bool startsWith(QStringView text, std::string_view word,
                       Qt::CaseSensitivity cs = Qt::CaseSensitive)
{
    return text.startsWith(QLatin1StringView(word.data(), qsizetype(word.size())), cs);
}
template <typename View>
bool equals(View text, std::string_view word, Qt::CaseSensitivity cs = Qt::CaseSensitive)
{
    return size(text) == qsizetype(word.size()) && startsWith(text, word, cs);
}

// Decodes one complete line of UTF-8 text, keeping a byte-order mark at its start as the
// character it is.
QString decodeLine(std::string_view bytes);

// The UTF-8 decoder of a solver's output, which tells whether decoding the next block could
// depend on earlier ones: while it holds the start of a character split between blocks, and
// until it has passed the start of the output where it drops a byte-order mark.
class OutputDecoder : public QStringDecoder {
public:
    OutputDecoder() : QStringDecoder(QStringDecoder::Utf8) {}
    bool settled() const
    {
        // Qt marks the first bit once the decoder is past the start of its input.
        constexpr int kPastStart = 1;
        return (state.internalState & kPastStart) != 0 && state.remainingChars == 0;
    }
};

}  // namespace outputtext
