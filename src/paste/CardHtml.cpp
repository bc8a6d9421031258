#include "paste/CardHtml.h"

#include <QList>

#include <algorithm>

namespace kv {

namespace {

enum class TagKind {
    Nesting,    // counts towards the depth until its end tag
    Empty,      // never holds anything (br, img)
    Unnested,   // closed by its next sibling in HTML (p, li)
    TablePart,  // a table's rows and cells
};

// Elements laid out as blocks: a paragraph closes what is open inside
// the one before, up to one of these, as the parser does.
bool isBlock(const QString& name)
{
    static const QStringList blocks{"html", "body", "head", "div", "table", "ul", "ol", "dl", "dt", "dd",
                                    "blockquote", "center", "pre", "address", "h1", "h2", "h3", "h4", "h5", "h6"};
    return blocks.contains(name);
}

TagKind kindOf(const QString& name)
{
    static const QStringList empty{"area", "base", "br", "embed", "hr", "img", "input", "link", "meta", "param",
                                   "source", "track", "wbr"};
    static const QStringList unnested{"p", "li"};
    static const QStringList tableParts{"tr", "td", "th", "thead", "tbody", "tfoot", "caption", "col", "colgroup"};
    if (tableParts.contains(name))
        return TagKind::TablePart;
    if (empty.contains(name))
        return TagKind::Empty;
    if (unnested.contains(name))
        return TagKind::Unnested;
    return TagKind::Nesting;
}

// A tag as Qt's parser reads it: every '<' opens one; its name and each
// attribute name and value are words, quoted or not, and a quote opens
// only at a word's start; after the attributes the tag runs to the next
// '>'. Read the same way, no markup hides from the bounds.
struct Attribute {
    QString name;
    qsizetype valueStart = 0, valueEnd = 0; // the value's text, no quotes
};

struct Tag {
    qsizetype end = 0; // past its '>'
    QString name;      // lower case; empty for a comment or declaration
    bool closing = false;
    QList<Attribute> spans; // colspan and rowspan
};

class TagReader {
public:
    explicit TagReader(const QString& html) : s_(html) {}

    Tag read(qsizetype at) const
    {
        Tag tag;
        qsizetype p = skipSpace(at + 1);
        if (p < s_.size() && s_.at(p) == QLatin1Char('!')) {
            ++p;
            if (p + 2 < s_.size() && s_.at(p) == QLatin1Char('-')) {
                const qsizetype close = s_.indexOf(QLatin1String("-->"), p + 3);
                tag.end = close < 0 ? s_.size() : close + 3;
            } else {
                tag.end = pastNext(QLatin1Char('>'), p);
            }
            return tag;
        }
        if (p < s_.size() && s_.at(p) == QLatin1Char('/')) {
            tag.closing = true;
            p = word(p + 1, &tag.name);
            tag.name = tag.name.toLower().trimmed();
            tag.end = pastNext(QLatin1Char('>'), p);
            return tag;
        }
        p = word(p, &tag.name);
        tag.name = tag.name.toLower();
        if (p < s_.size() && s_.at(p).isSpace())
            p = attributes(p, &tag.spans);
        tag.end = pastNext(QLatin1Char('>'), p);
        return tag;
    }

private:
    qsizetype skipSpace(qsizetype p) const
    {
        while (p < s_.size() && s_.at(p).isSpace())
            ++p;
        return p;
    }

    qsizetype pastNext(QChar c, qsizetype p) const
    {
        const qsizetype at = s_.indexOf(c, p);
        return at < 0 ? s_.size() : at + 1;
    }

    // One word from p; returns where it ends. *start/*end: its text.
    qsizetype word(qsizetype p, QString* text, qsizetype* start = nullptr, qsizetype* end = nullptr) const
    {
        qsizetype from = p, to = p, next = p;
        if (p < s_.size() && (s_.at(p) == QLatin1Char('"') || s_.at(p) == QLatin1Char('\''))) {
            const qsizetype close = s_.indexOf(s_.at(p), p + 1);
            from = p + 1;
            to = close < 0 ? s_.size() : close;
            next = close < 0 ? s_.size() : close + 1;
        } else {
            while (to < s_.size()) {
                const QChar c = s_.at(to);
                if (c == QLatin1Char('>') || c == QLatin1Char('<') || c == QLatin1Char('=') || c.isSpace()
                    || (c == QLatin1Char('/') && to + 1 < s_.size() && s_.at(to + 1) == QLatin1Char('>')))
                    break;
                ++to;
            }
            next = to;
        }
        *text = s_.mid(from, to - from);
        if (start)
            *start = from;
        if (end)
            *end = to;
        return next;
    }

    qsizetype attributes(qsizetype p, QList<Attribute>* spans) const
    {
        while (p < s_.size()) {
            p = skipSpace(p);
            if (p < s_.size() && (s_.at(p) == QLatin1Char('>') || s_.at(p) == QLatin1Char('/')))
                break;
            Attribute attribute;
            p = word(p, &attribute.name);
            if (attribute.name.isEmpty())
                break;
            p = skipSpace(p);
            if (p < s_.size() && s_.at(p) == QLatin1Char('=')) {
                QString value;
                p = word(skipSpace(p + 1), &value, &attribute.valueStart, &attribute.valueEnd);
                attribute.name = attribute.name.toLower();
                if (attribute.name == QLatin1String("colspan") || attribute.name == QLatin1String("rowspan"))
                    spans->append(attribute);
            }
        }
        return p;
    }

    const QString& s_;
};

// A table's rows as far as its columns go: which columns cells from the
// rows above still cover.
struct TableState {
    bool kept = true;
    bool inRow = false;
    int column = 0;
    QList<int> rowsBelow = QList<int>(kMaxCardTableColumns, 0); // rows still covered after this one
    QList<bool> taken = QList<bool>(kMaxCardTableColumns, false);

    void startRow()
    {
        for (int c = 0; c < kMaxCardTableColumns; ++c) {
            taken[c] = inRow && rowsBelow[c] > 0;
            if (taken[c])
                --rowsBelow[c];
        }
        inRow = true;
        column = 0;
    }
};

struct OpenElement {
    QString name;
    bool kept;
    int items = 0; // list items directly inside
};

class HtmlBounds {
public:
    explicit HtmlBounds(const QString& html) : in_(html) { out_.reserve(html.size()); }

    QString run()
    {
        qsizetype i = 0;
        while (i < in_.size()) {
            const qsizetype open = in_.indexOf(QLatin1Char('<'), i);
            if (!copyText(i, open < 0 ? in_.size() : open) || open < 0)
                break;
            i = open;
            if (!tag(&i))
                break;
        }
        return out_;
    }

private:
    // False once the text has passed its lines: it is cut there.
    bool copyText(qsizetype from, qsizetype to)
    {
        const QStringView text = QStringView(in_).mid(from, to - from);
        for (qsizetype i = text.indexOf(QLatin1Char('\n')); i >= 0; i = text.indexOf(QLatin1Char('\n'), i + 1)) {
            if (++lines_ > kMaxCardHtmlLines) {
                out_ += text.left(i);
                return false;
            }
        }
        out_ += text;
        return true;
    }

    // Markup the parser is given: only that counts towards the tags.
    void copy(qsizetype from, qsizetype to)
    {
        out_ += QStringView(in_).mid(from, to - from);
        ++tags_;
    }

    // Copies or drops the markup at *i ('<'); false once the tags have
    // passed their count.
    bool tag(qsizetype* i)
    {
        const qsizetype at = *i;
        const Tag tag = TagReader(in_).read(at);
        *i = tag.end;
        if (tags_ >= kMaxCardHtmlTags)
            return false;
        // A comment, a declaration; a tag of no name holds nothing.
        if (tag.name.isEmpty()) {
            copy(at, *i);
            return true;
        }
        const TagKind kind = kindOf(tag.name);
        if (tag.closing)
            endTag(tag.name, kind, at, *i);
        else
            startTag(tag, kind, at, *i);
        return true;
    }

    // Cells outside any table make one of their own in the parser.
    TableState* innerTable() { return tables_.isEmpty() ? &loose_ : &tables_.last(); }

    void startTag(const Tag& tag, TagKind kind, qsizetype from, qsizetype to)
    {
        const QString& name = tag.name;
        if (kind == TagKind::TablePart) {
            tablePart(tag, from, to);
            return;
        }
        if (name == QLatin1String("img") && ++pictures_ > kMaxCardHtmlPictures)
            return; // a blank stand-in, as every picture on a card
        if (name == QLatin1String("li") && !open_.isEmpty() && ++open_.last().items > kMaxCardListItems) {
            out_ += QLatin1String("<br>");
            ++tags_;
            return;
        }
        if (name == QLatin1String("p")) {
            while (!open_.isEmpty() && !isBlock(open_.last().name))
                close(open_.takeLast());
        }
        if (kind != TagKind::Nesting) {
            copy(from, to);
            return;
        }
        bool kept = open_.size() < kMaxCardHtmlDepth;
        if (name == QLatin1String("table")) {
            kept = kept && keptTables_ < kMaxCardTableDepth;
            tables_.append(TableState{});
            tables_.last().kept = kept;
            keptTables_ += kept ? 1 : 0;
        }
        open_.append({name, kept});
        if (kept)
            copy(from, to);
    }

    void endTag(const QString& name, TagKind kind, qsizetype from, qsizetype to)
    {
        if (kind == TagKind::TablePart) {
            if (innerTable()->kept)
                copy(from, to);
            return;
        }
        if (kind != TagKind::Nesting) {
            copy(from, to);
            return;
        }
        // An end tag closes the nearest open element of its name and all
        // inside it; a stray one is left to the parser. Looked for among
        // the innermost only, so that stray end tags cost no more than that.
        const qsizetype nearest = std::max<qsizetype>(0, open_.size() - 256);
        for (qsizetype k = open_.size() - 1; k >= nearest; --k) {
            if (open_.at(k).name != name)
                continue;
            const bool kept = open_.at(k).kept;
            while (open_.size() > k)
                close(open_.takeLast());
            if (kept)
                copy(from, to);
            return;
        }
        copy(from, to);
    }

    void close(const OpenElement& element)
    {
        if (element.name != QLatin1String("table") || tables_.isEmpty())
            return;
        keptTables_ -= tables_.takeLast().kept ? 1 : 0;
    }

    // The rows and cells of a dropped table leave their text apart; a kept
    // table's cells are given columns up to the cap and no further.
    void tablePart(const Tag& tag, qsizetype from, qsizetype to)
    {
        const QString& name = tag.name;
        TableState* table = innerTable();
        const bool cell = name == QLatin1String("td") || name == QLatin1String("th");
        if (!table->kept) {
            if (name == QLatin1String("tr")) {
                out_ += QLatin1String("<br>");
                ++tags_;
            }
            else if (cell)
                out_ += QLatin1Char(' ');
            return;
        }
        if (name == QLatin1String("tr"))
            table->startRow();
        if (!cell) {
            copy(from, to);
            return;
        }
        if (!table->inRow)
            table->startRow();
        cellTag(*table, tag, from, to);
    }

    void cellTag(TableState& table, const Tag& tag, qsizetype from, qsizetype to)
    {
        while (table.column < kMaxCardTableColumns && table.taken[table.column])
            ++table.column;
        if (table.column >= kMaxCardTableColumns) {
            out_ += QLatin1Char(' '); // a cell past the last column joins the one before
            return;
        }
        long long columns = 1, rows = 1;
        for (const Attribute& span : tag.spans)
            (span.name == QLatin1String("colspan") ? columns : rows) = spanValue(span);
        int end = table.column;
        while (end < kMaxCardTableColumns && end - table.column < columns && !table.taken[end])
            ++end;
        const int width = end - table.column;
        const int height = int(std::min<long long>(rows, kMaxCardTableColumns));
        for (int c = table.column; c < end; ++c) {
            table.taken[c] = true;
            table.rowsBelow[c] = height - 1;
        }
        table.column = end;
        ++tags_;
        // The values given, from the tag's end back so that earlier places hold.
        qsizetype copied = to;
        QString tail;
        for (auto it = tag.spans.crbegin(); it != tag.spans.crend(); ++it) {
            const bool column = it->name == QLatin1String("colspan");
            const long long given = spanValue(*it);
            const int bounded = column ? width : height;
            if (given <= bounded)
                continue;
            tail.prepend(QStringView(in_).mid(it->valueEnd, copied - it->valueEnd));
            tail.prepend(QString::number(bounded));
            copied = it->valueStart;
        }
        out_ += QStringView(in_).mid(from, copied - from);
        out_ += tail;
    }

    // A span attribute's value as the parser reads it, saturated; 1 when
    // it reads none.
    long long spanValue(const Attribute& span) const
    {
        const QStringView value = QStringView(in_).mid(span.valueStart, span.valueEnd - span.valueStart).trimmed();
        bool ok = false;
        const int parsed = value.toInt(&ok);
        if (ok)
            return std::max(parsed, 1);
        // Past int, the parser reads nothing: digits alone are kept as they are.
        return 1;
    }

    const QString& in_;
    QString out_;
    QList<OpenElement> open_;
    QList<TableState> tables_;
    TableState loose_;
    int keptTables_ = 0;
    int pictures_ = 0;
    int tags_ = 0;
    int lines_ = 0;
};

} // namespace

QString boundCardHtml(const QString& html)
{
    return HtmlBounds(html).run();
}

} // namespace kv
