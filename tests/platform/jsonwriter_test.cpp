// The exact JSON writer against Qt's own, byte for byte: strings that need escaping or are not
// valid UTF-16, numbers kept as integers or written in the shortest form, and nesting; and the
// hash of the compact text written piece by piece against the hash of the whole text; the
// indented text handed on piece by piece, stopping where the taker refuses.
#include "platform/jsonwriter.h"

#include "platform/sha256.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace {

void expectSameAsQt(const QJsonObject& document)
{
    const QByteArray indented = QJsonDocument(document).toJson(QJsonDocument::Indented);
    EXPECT_EQ(indentedJson(document), indented);
    QByteArray pieces;
    EXPECT_TRUE(writeIndentedJson(document, [&pieces](QByteArrayView piece) {
        pieces.append(piece);
        return true;
    }));
    EXPECT_EQ(pieces, indented);
    const QByteArray compact = QJsonDocument(document).toJson(QJsonDocument::Compact);
    EXPECT_EQ(compactJson(document), compact);
    EXPECT_EQ(compactJsonSha256(document), Sha256::hexOf(compact));
}

}  // namespace

TEST(JsonWriter, WritesWhatQtWrites)
{
    QString controls;
    for (char16_t c = 0; c < 0x80; ++c)
        controls += QChar(c);
    const QString wide = QString::fromUtf8("é € 😀 \u2028 \u00a0");
    const QString broken = QString(QChar(0xd800)) + "x" + QChar(0xdc00) + QChar(0xdbff) +
                           QChar(0xdfff) + QChar(0xd83d);

    QJsonArray numbers;
    for (double d : {0.0, -0.0, 1.0, -1.0, 0.1, 1e-5, 1e-4, 0.001, 100.0, 1e5, 1e6, 1e15, 1e16,
                     1e17, 1e21, 1e22, 1.5e300, -2.5e-300, 5e-324,
                     std::numeric_limits<double>::max(), 123456789012345678.0,
                     0.30000000000000004, 4.82, 1.0 / 3.0, 2e-7, 12345.678,
                     std::numeric_limits<double>::quiet_NaN(),
                     std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity()})
        numbers.append(d);
    for (qint64 i : {qint64(0), qint64(-1), qint64(1) << 53, (qint64(1) << 53) + 1,
                     std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()})
        numbers.append(i);
    numbers.append(7);

    const QJsonObject document{
        {controls, controls},
        {wide, wide},
        {broken, broken},
        {"", ""},
        {"numbers", numbers},
        {"other", QJsonArray{true, false, QJsonValue(), QJsonArray(), QJsonObject()}},
        {"nested", QJsonObject{{"a", QJsonArray{QJsonArray{QJsonObject()},
                                                QJsonObject{{"x", QJsonArray{1, 2.5}}}}}}}};
    expectSameAsQt(document);
    expectSameAsQt(QJsonObject());
    expectSameAsQt(QJsonObject{{"empty", QJsonObject()}});

    // Doubles from every corner of the range, as bits and as short fractions.
    std::mt19937_64 random(20261214);
    QJsonArray doubles;
    for (int i = 0; i < 20000; ++i) {
        const std::uint64_t bits = random();
        double d = 0.0;
        if (i % 2 == 0)
            std::memcpy(&d, &bits, sizeof d);
        else
            d = std::ldexp(double(bits % 1000) / double(1 + random() % 1000),
                           int(random() % 200) - 100);
        doubles.append(d);
    }
    expectSameAsQt(QJsonObject{{"doubles", doubles}});
}

// Where a number's text switches between decimal and exponent form (and where the exponent
// gains a third digit) depends on its digit count and decimal point: one and two digit
// multiples of every power of ten and their neighbouring doubles cover every such boundary.
TEST(JsonWriter, NumbersAtEveryChangeOfLayout)
{
    QJsonArray doubles;
    for (int e = -325; e <= 308; ++e)
        for (int m = 1; m <= 99; ++m) {
            const double d = m * std::pow(10.0, e);
            if (!std::isfinite(d))
                continue;
            for (double near : {d, std::nextafter(d, 0.0), std::nextafter(d, 2 * d + 1)})
                doubles.append(m % 2 ? near : -near);
        }
    expectSameAsQt(QJsonObject{{"doubles", doubles}});
}

// Whole numbers take the decimal or exponent form by their digits and trailing zeros: every
// number below two million, and every one or two and three digit multiple of a power of ten
// with its neighbours, up to and past 2^53.
TEST(JsonWriter, WholeNumbersAsTheShortestDoubleWritesThem)
{
    const auto expectSame = [](std::uint64_t value) {
        char whole[32];
        char shortest[32];
        const std::string a(whole, writeShortestWholeDouble(whole, value));
        const std::string b(shortest, writeShortestDouble(shortest, double(value)));
        EXPECT_EQ(a, b) << value;
    };
    for (std::uint64_t value = 0; value < 2000000; ++value)
        expectSame(value);
    for (std::uint64_t power = 1; power <= 10000000000000000000ULL / 1000; power *= 10)
        for (std::uint64_t m = 1; m <= 999; ++m)
            for (std::uint64_t near : {m * power - 1, m * power, m * power + 1})
                expectSame(near);
    for (std::uint64_t near = (1ULL << 53) - 3; near <= (1ULL << 53) + 3; ++near)
        expectSame(near);
    expectSame(std::numeric_limits<std::uint64_t>::max());
}

TEST(JsonWriter, StopsWhereTheSinkRefuses)
{
    QJsonArray values;
    for (int i = 0; i < 100000; ++i)
        values.append(i * 0.25);
    const QJsonObject document{{"values", values}};
    const QByteArray whole = QJsonDocument(document).toJson(QJsonDocument::Indented);
    QByteArray taken;
    int calls = 0;
    EXPECT_FALSE(writeIndentedJson(document, [&](QByteArrayView piece) {
        ++calls;
        if (calls == 2)
            return false;
        taken.append(piece);
        return true;
    }));
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(taken.isEmpty());
    EXPECT_TRUE(whole.startsWith(taken));
}
