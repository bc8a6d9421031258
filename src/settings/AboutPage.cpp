/*
 * Builds the About page and fills it from constants, the Qt runtime and texts bundled as
 * resources. buildUi() makes the whole page in one go; the constructor calls it once, and
 * retranslate() clears the page and calls it again. The page keeps no pointers to its widgets, so
 * a rebuild leaves none dangling. The links and buttons lead out of the page: to openLink(), a
 * modal licence dialog, Qt's own box or the config folder.
 */
#include "settings/AboutPage.h"

#include "core/Paths.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace kv {
namespace {

constexpr auto kVersion = "1.0.0";
constexpr auto kContact = "korvane@users.noreply.github.com";
constexpr auto kFeedback = "https://github.com/korvane/korvane/issues";
// The visible text for the address above; the two have to change together.
constexpr auto kFeedbackShort = "github.com/korvane/korvane/issues";

QLabel* makeCaptionLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // A palette role instead of a fixed colour lets the caption follow a change of palette.
    label->setForegroundRole(QPalette::PlaceholderText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QLabel* makeLinkLabel(const QString& url, const QString& text, const QString& name, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::RichText);
    // The text is escaped but the url is not, so callers must pass one that can stand in an HTML
    // attribute, as the constants above can. The accent colour is written into the markup, so a
    // new accent shows only after the label is built again.
    label->setText(QStringLiteral("<a href=\"%1\" style=\"color: %2;\">%3</a>")
                       .arg(url, theme::accent().name(), text.toHtmlEscaped()));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse
                                   | Qt::LinksAccessibleByKeyboard);
    // With this off the label emits linkActivated instead of opening the address itself, so each
    // activated link goes through openLink().
    label->setOpenExternalLinks(false);
    QObject::connect(label, &QLabel::linkActivated, label, &openLink);
    return label;
}

QFrame* makeSeparator(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

QPixmap appPixmap()
{
    QIcon icon = QApplication::windowIcon();
    // Without a window icon the bundled tray icon stands in, so the header is not left with an
    // empty square.
    if (icon.isNull())
        icon = QIcon(QStringLiteral(":/icons/tray.svg"));
    // The size matches the fixed 64 by 64 label that shows the pixmap.
    return icon.pixmap(64, 64, QIcon::Normal, QIcon::Off);
}

} // namespace

AboutPage::AboutPage(QWidget* parent)
    : SettingsPage(parent)
{
    buildUi();
}

QString AboutPage::buildLine()
{
    // qVersion() names the Qt library loaded at run time, which can differ from the one compiled
    // against. __DATE__ is the day this source file was compiled, so rebuilding only other files
    // leaves it unchanged.
    return tr("Built with Qt %1 on %2").arg(QString::fromLatin1(qVersion()), QStringLiteral(__DATE__));
}

void AboutPage::buildUi()
{
    // A widget takes only one layout, so the page has to be cleared before this runs a second
    // time.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->setSpacing(16);
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("appIcon"));
    icon->setFixedSize(64, 64);
    icon->setPixmap(appPixmap());
    header->addWidget(icon, 0, Qt::AlignTop);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    auto* name = new QLabel(tr("Korvane"), this);
    name->setObjectName(QStringLiteral("appName"));
    QFont font = name->font();
    font.setWeight(QFont::Bold);
    // Scaled from the label's own font, so it follows the user's setting: 10 points become 18.
    font.setPointSizeF(font.pointSizeF() * 1.8);
    name->setFont(font);
    auto* version = new QLabel(tr("Version %1").arg(QLatin1String(kVersion)), this);
    version->setObjectName(QStringLiteral("version"));
    version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QLabel* build = makeCaptionLabel(buildLine(), this);
    build->setObjectName(QStringLiteral("build"));
    lines->addWidget(name);
    lines->addWidget(version);
    lines->addWidget(build);
    header->addLayout(lines, 1);
    header->setAlignment(lines, Qt::AlignTop);
    layout->addLayout(header);
    layout->addSpacing(4);

    auto* description = new QLabel(tr("A screenshot, annotation, paste-to-screen and OCR tool for Linux (X11)."), this);
    description->setObjectName(QStringLiteral("description"));
    description->setWordWrap(true);
    // A wrapping label's height follows its width: keep that in the policy.
    QSizePolicy wrapping(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // A newly made policy has this flag off, and the label takes a copy, so it must be set before
    // setSizePolicy().
    wrapping.setHeightForWidth(true);
    description->setSizePolicy(wrapping);
    layout->addWidget(description);
    layout->addWidget(makeSeparator(this));

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(8);
    // The value column takes the spare width, so the captions keep their natural one.
    grid->setColumnStretch(1, 1);
    grid->addWidget(makeCaptionLabel(tr("Licence"), this), 0, 0);
    auto* notice = new QLabel(tr("Free software under the MIT licence. Made by the Korvane developers."), this);
    notice->setObjectName(QStringLiteral("notice"));
    notice->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(notice, 0, 1);
    grid->addWidget(makeCaptionLabel(tr("Contact"), this), 1, 0);
    grid->addWidget(makeLinkLabel(QStringLiteral("mailto:") + QLatin1String(kContact), QLatin1String(kContact),
                                  QStringLiteral("contact"), this),
                    1, 1);
    grid->addWidget(makeCaptionLabel(tr("Feedback"), this), 2, 0);
    grid->addWidget(makeLinkLabel(QLatin1String(kFeedback), QLatin1String(kFeedbackShort), QStringLiteral("feedback"), this),
                    2, 1);
    layout->addLayout(grid);
    // Takes the spare height and so holds the buttons at the bottom.
    layout->addStretch();

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    // Together with the stretch after the last button, this centres the row.
    buttons->addStretch();
    auto* licences = new QPushButton(tr("Open source licences"), this);
    licences->setObjectName(QStringLiteral("ossLicenses"));
    connect(licences, &QPushButton::clicked, this, &AboutPage::showLicences);
    auto* aboutQt = new QPushButton(tr("About Qt"), this);
    aboutQt->setObjectName(QStringLiteral("aboutQt"));
    connect(aboutQt, &QPushButton::clicked, qApp, &QApplication::aboutQt);
    auto* folder = new QPushButton(tr("Open config folder"), this);
    folder->setObjectName(QStringLiteral("openConfigFolder"));
    connect(folder, &QPushButton::clicked, this, &AboutPage::openConfigFolder);
    buttons->addWidget(licences);
    buttons->addWidget(aboutQt);
    buttons->addWidget(folder);
    buttons->addStretch();
    layout->addLayout(buttons);
}

void AboutPage::openConfigFolder()
{
    // fromLocalFile() treats the path as plain text, so a "#" in a folder name does not start a
    // URL fragment.
    QDesktopServices::openUrl(QUrl::fromLocalFile(dataDir()));
}

QString AboutPage::readResourceText(const QString& path)
{
    QFile file(path);
    // A missing resource yields a readable sentence instead of an error, so licenceText() can join
    // its parts unchecked and one missing part does not hide the other.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return tr("%1 is not bundled with this build.").arg(path);
    return QString::fromUtf8(file.readAll());
}

QString AboutPage::licenceText()
{
    return readResourceText(QStringLiteral(":/THIRD_PARTY_NOTICES.md")) + QStringLiteral("\n\n")
         + QString(40, QLatin1Char('-')) + QStringLiteral("\n\n") + readResourceText(QStringLiteral(":/LICENSES.md"));
}

void AboutPage::showLicences()
{
    // The dialog lives on the stack and exec() returns only once it is closed; the widgets
    // parented to it are destroyed with it.
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("ossLicensesDialog"));
    dialog.setWindowTitle(tr("Open source licences"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* intro = new QLabel(tr("Korvane bundles or links the following third-party open source components."), &dialog);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    auto* text = new QPlainTextEdit(&dialog);
    text->setObjectName(QStringLiteral("ossLicensesText"));
    text->setReadOnly(true);
    text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Long lines scroll sideways, which together with the fixed-width font keeps the notices' own
    // line layout.
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    text->setPlainText(licenceText());
    layout->addWidget(text, 1);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
    // Close has the reject role, so its click arrives as rejected().
    connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    connect(box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    layout->addWidget(box);
    dialog.resize(560, 460);
    dialog.exec();
}

void AboutPage::retranslate()
{
    // The texts went through tr() when the widgets were made, so a new language shows only after a
    // rebuild.
    clearPage(this);
    buildUi();
}

} // namespace kv

#include "moc_AboutPage.cpp"
