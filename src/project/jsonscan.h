#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <functional>

class QFile;

// Walks the members of JSON objects in their text, without building any value: enough of the
// grammar to find a member and step over its value. Text it cannot follow ends the walk; the
// caller then leaves the text to the full parser, which says what is wrong with it. The text
// is either held whole or pulled from a file as far as the walk needs it.
class JsonScanner {
public:
    explicit JsonScanner(const QByteArray& text);
    explicit JsonScanner(QFile& file);

    // A member as it stands in the text: the key without quotes (escapes not decoded; a view
    // into the text, valid until the walk goes on), the offset of the key's opening quote and
    // the range of the value.
    struct Member {
        QByteArrayView key;
        qsizetype start = 0;
        qsizetype valueStart = 0;
        qsizetype valueEnd = 0;
    };

    // Enters the root object (after a byte order mark and white space); false when the text
    // does not start with one.
    bool enterRoot();
    // Enters the object whose value starts at `valueStart`, to walk its members; once they
    // are walked to the end, `resumeParent()` goes on with the members after it.
    bool enterObject(qsizetype valueStart);
    void resumeParent();
    // The next member of the object entered; false at its end (`atEnd()` then) or on text that
    // cannot be followed.
    bool nextMember(Member& member);
    bool atEnd() const { return ended_; }
    // The same in two steps: the key, up to the start of the value; then either the value
    // stepped over or, for text held whole, handed on without its white space to `sink` (in
    // pieces). Both set `valueEnd`.
    bool nextKey(Member& member);
    bool skipMemberValue(Member& member);
    bool compactMemberValue(Member& member, const std::function<void(QByteArrayView)>& sink);

    // The text read so far; with a file, `readAll()` first pulls the rest.
    const QByteArray& text() const { return buffer_; }
    const QByteArray& readAll();

private:
    bool more();
    bool have();
    bool skipSpace();
    bool skipString();
    bool skipValue();

    QFile* file_ = nullptr;
    qint64 remaining_ = 0;
    QByteArray buffer_;
    qsizetype pos_ = 0;
    bool first_ = true;
    bool ended_ = false;
};

// The text without the white space between its tokens: the compact form of a JSON text.
void appendWithoutSpace(QByteArray& out, QByteArrayView text);
