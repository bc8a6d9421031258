#include "paste/CardHtml.h"

#include <QList>
#include <QRegularExpression>

#include <algorithm>

namespace kv {

namespace {

enum class TagKind {
    Nesting,    // counts towards the depth until its end tag
    Empty,      // never holds anything (br, img)
    Unnested,   // closed by its next sibling in HTML (p, li)
    TablePart,  // a table's rows and cells
    RawText,    // text up to its end tag is not markup (style, script)
};

TagKind kindOf(const QString& name)
{
    static const QStringList empty{"area", "base", "br", "embed", "hr", "img", "input", "link", "meta", "param",
                                   "source", "track", "wbr"};
    static const QStringList unnested{"p", "li", "dt", "dd", "option"};
    static const QStringList tableParts{"tr", "td", "th", "thead", "tbody", "tfoot", "caption", "col", "colgroup"};
    static const QStringList rawText{"style", "script", "title", "textarea"};
    if (tableParts.contains(name))
        return TagKind::TablePart;
    if (empty.contains(name))
        return TagKind::Empty;
    if (unnested.contains(name))
        return TagKind::Unnested;
    if (rawText.contains(name))
        return TagKind::RawText;
    return TagKind::Nesting;
}

// Where the tag that starts at `from` ends (past its '>'), quoted
// attribute values skipped; the text's end when it never closes.
qsizetype tagEnd(const QString& html, qsizetype from)
{
    QChar quote;
    for (qsizetype i = from; i < html.size(); ++i) {
        const QChar c = html.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
        } else if (c == QLatin1Char('>')) {
            return i + 1;
        }
    }
    return html.size();
}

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

// A span attribute's value, saturated; 1 when it has none.
long long spanValue(const QRegularExpressionMatch& match)
{
    const QString digits = match.captured(3);
    bool ok = false;
    const long long value = digits.size() > 9 ? 1000000000LL : digits.toLongLong(&ok);
    return digits.size() > 9 || ok ? std::max(value, 1LL) : 1;
}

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
        if (QStringView(in_).mid(at, 4) == QLatin1String("<!--")) {
            const qsizetype close = in_.indexOf(QLatin1String("-->"), at + 4);
            *i = close < 0 ? in_.size() : close + 3;
            copy(at, *i);
            return true;
        }
        const bool closing = at + 1 < in_.size() && in_.at(at + 1) == QLatin1Char('/');
        qsizetype nameEnd = at + 1 + (closing ? 1 : 0);
        const qsizetype nameStart = nameEnd;
        while (nameEnd < in_.size() && (in_.at(nameEnd).isLetterOrNumber() || in_.at(nameEnd) == QLatin1Char('-')))
            ++nameEnd;
        if (nameEnd == nameStart && !closing && (at + 1 >= in_.size() || (in_.at(at + 1) != QLatin1Char('!')
                                                                          && in_.at(at + 1) != QLatin1Char('?')))) {
            out_ += QLatin1Char('<'); // a '<' in the text
            *i = at + 1;
            return true;
        }
        *i = tagEnd(in_, nameEnd);
        if (tags_ >= kMaxCardHtmlTags)
            return false;
        const QString name = in_.mid(nameStart, nameEnd - nameStart).toLower();
        if (name.isEmpty()) { // a declaration, a processing instruction
            copy(at, *i);
            return true;
        }
        const TagKind kind = kindOf(name);
        if (closing)
            endTag(name, kind, at, *i);
        else
            startTag(name, kind, at, *i);
        if (kind == TagKind::RawText && !closing) {
            const qsizetype end = in_.indexOf(QLatin1String("</") + name, *i, Qt::CaseInsensitive);
            const qsizetype stop = end < 0 ? in_.size() : end;
            copy(*i, stop);
            *i = stop;
        }
        return true;
    }

    TableState* innerTable() { return tables_.isEmpty() ? nullptr : &tables_.last(); }

    void startTag(const QString& name, TagKind kind, qsizetype from, qsizetype to)
    {
        if (kind == TagKind::TablePart) {
            tablePart(name, from, to);
            return;
        }
        if (name == QLatin1String("img") && ++pictures_ > kMaxCardHtmlPictures)
            return; // a blank stand-in, as every picture on a card
        if (name == QLatin1String("li") && !open_.isEmpty() && ++open_.last().items > kMaxCardListItems) {
            out_ += QLatin1String("<br>");
            ++tags_;
            return;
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
            if (!innerTable() || innerTable()->kept)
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
    void tablePart(const QString& name, qsizetype from, qsizetype to)
    {
        TableState* table = innerTable();
        const bool cell = name == QLatin1String("td") || name == QLatin1String("th");
        if (table && !table->kept) {
            if (name == QLatin1String("tr")) {
                out_ += QLatin1String("<br>");
                ++tags_;
            }
            else if (cell)
                out_ += QLatin1Char(' ');
            return;
        }
        if (table && name == QLatin1String("tr"))
            table->startRow();
        if (!table || !cell) {
            copy(from, to);
            return;
        }
        if (!table->inRow)
            table->startRow();
        cellTag(*table, from, to);
    }

    void cellTag(TableState& table, qsizetype from, qsizetype to)
    {
        static const QRegularExpression span(QStringLiteral("(colspan|rowspan)(\\s*=\\s*[\"']?\\s*\\+?)(\\d+)"),
                                             QRegularExpression::CaseInsensitiveOption);
        while (table.column < kMaxCardTableColumns && table.taken[table.column])
            ++table.column;
        if (table.column >= kMaxCardTableColumns) {
            out_ += QLatin1Char(' '); // a cell past the last column joins the one before
            return;
        }
        const QString tag = in_.mid(from, to - from);
        long long columns = 1, rows = 1;
        for (auto it = span.globalMatch(tag); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            (match.captured(1).compare(QLatin1String("colspan"), Qt::CaseInsensitive) == 0 ? columns : rows)
                = spanValue(match);
        }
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
        if (width == columns && height == rows) {
            out_ += tag;
            return;
        }
        QString bounded = tag;
        QList<QRegularExpressionMatch> matches;
        for (auto it = span.globalMatch(tag); it.hasNext();)
            matches.prepend(it.next()); // replaced from the end, so that earlier offsets hold
        for (const QRegularExpressionMatch& match : matches) {
            const bool column = match.captured(1).compare(QLatin1String("colspan"), Qt::CaseInsensitive) == 0;
            bounded.replace(match.capturedStart(3), match.capturedLength(3), QString::number(column ? width : height));
        }
        out_ += bounded;
    }

    const QString& in_;
    QString out_;
    QList<OpenElement> open_;
    QList<TableState> tables_;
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
