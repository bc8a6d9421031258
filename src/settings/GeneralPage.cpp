/*
 * Shows the general settings and commits each change as the user makes it. load() remembers the
 * config and fills the controls inside a loading scope; after that their signals lead to commit().
 * The start-at-log-in box is the exception: its handler first switches the real log-in entry and
 * commits only when that worked. restoreDefaults() sends that box through the same handler and
 * sets the other controls quietly. A language change rebuilds the widgets, and load() has to run
 * again to give the new ones their values.
 */
#include "settings/GeneralPage.h"

#include "core/Config.h"
#include "core/ConfigKeys.h"
#include "core/LanguageNames.h"
#include "core/Log.h"
#include "core/Paths.h"
#include "platform/PlatformInterfaces.h"
#include "ui/Theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace kv {
namespace {

// The order here is the order in the language box, and these codes are offered even when the
// folder holds no catalogue for them.
const QStringList& builtinLanguages()
{
    static const QStringList codes = {
        QStringLiteral("en"), QStringLiteral("zh_CN"), QStringLiteral("zh_TW"), QStringLiteral("ja"),
        QStringLiteral("ko"), QStringLiteral("pt_BR"), QStringLiteral("ru"),    QStringLiteral("de"),
        QStringLiteral("fr"), QStringLiteral("es"),    QStringLiteral("ar"),    QStringLiteral("it"),
    };
    return codes;
}

// The empty label puts the box in the field column, in line with the controls above and below it.
QCheckBox* addCheckRow(QFormLayout* form, const QString& text, const char* name, QWidget* parent)
{
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(QLatin1String(name));
    form->addRow(QString(), box);
    return box;
}

} // namespace

// autoStart may be null; switching the log-in entry then counts as failed. The page does not
// delete it, so it must outlive the page. The controls show no stored values until load() runs.
GeneralPage::GeneralPage(IAutoStart* autoStart, QWidget* parent)
    : EditingPage(parent)
    , autoStart_(autoStart)
{
    buildUi();
}

QStringList GeneralPage::availableLanguages()
{
    return availableLanguages(langDir());
}

// Found catalogues follow the built-in codes in name order. A folder that is missing or empty
// gives just the built-in codes.
QStringList GeneralPage::availableLanguages(const QString& folder)
{
    // A copy, so the appends below leave the shared static list as it is.
    QStringList codes = builtinLanguages();
    const QStringList files =
        QDir(folder).entryList({QStringLiteral("*.qm")}, QDir::Files, QDir::Name);
    for (const QString& file : files) {
        // Cuts off ".qm": "nl.qm" gives "nl", which is appended; "fr.qm" gives "fr", which is
        // built in and skipped; "qtbase_de.qm" is skipped for its prefix.
        const QString code = file.chopped(3);
        if (code.startsWith(QLatin1String("qt")) || codes.contains(code))
            continue;
        codes.append(code);
    }
    return codes;
}

// Used by the constructor and again by retranslate(). The signals are connected last: adding the
// first item to a combo box moves its index from -1 to 0, which would otherwise commit controls
// that are only half built.
void GeneralPage::buildUi()
{
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);

    language_ = makeLanguageCombo("language", this);
    fillLanguages();
    form->addRow(tr("Language:"), language_);

    theme_ = new QComboBox(this);
    theme_->setObjectName(QStringLiteral("theme"));
    theme_->addItem(tr("Dark"), QStringLiteral("dark"));
    theme_->addItem(tr("Light"), QStringLiteral("light"));
    theme_->addItem(tr("Follow system"), QStringLiteral("system"));
    form->addRow(tr("Theme:"), theme_);

    startOnBoot_ = addCheckRow(form, tr("Start when I log in"), "startOnBoot", this);
    asAdmin_ = addCheckRow(form, tr("Run as administrator"), "asAdmin", this);
    // An X11 session has no elevation barrier: a program of the session
    // reaches every window and key already.
    asAdmin_->setEnabled(false);
    asAdmin_->setToolTip(tr("Not available on this system"));
    auto* adminNote = new QLabel(tr("Not needed: X11 gives every program of a session the same rights."), this);
    adminNote->setObjectName(QStringLiteral("asAdminNote"));
    adminNote->setForegroundRole(QPalette::PlaceholderText);
    form->addRow(QString(), adminNote);
    soundEnabled_ = addCheckRow(form, tr("Play sounds"), "soundEnabled", this);
    logEnabled_ = addCheckRow(form, tr("Write a log file"), "logEnabled", this);

    dataFolderLabel_ = new QLabel(this);
    dataFolderLabel_->setObjectName(QStringLiteral("portable"));
    dataFolderLabel_->setTextFormat(Qt::RichText);
    dataFolderLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse
                                              | Qt::LinksAccessibleByKeyboard);
    dataFolderLabel_->setToolTip(tr("Settings, pasted-image history, crash reports and the log file are stored here."));
    connect(dataFolderLabel_, &QLabel::linkActivated, this, &openLink);
    form->addRow(tr("Data folder:"), dataFolderLabel_);

    layout->addLayout(form);
    hintLabel_ = makeHintLabel(this);
    errorLabel_ = makeErrorLabel(this);
    layout->addWidget(hintLabel_);
    layout->addWidget(errorLabel_);
    layout->addStretch();
    QPushButton* restore = addRestoreDefaultsRow(layout, this);

    connect(restore, &QPushButton::clicked, this, &GeneralPage::restoreDefaults);
    connect(language_, &QComboBox::currentIndexChanged, this, &GeneralPage::commit);
    connect(theme_, &QComboBox::currentIndexChanged, this, &GeneralPage::commit);
    connect(startOnBoot_, &QCheckBox::toggled, this, &GeneralPage::onStartOnBootToggled);
    connect(asAdmin_, &QCheckBox::toggled, this, [this] {
        if (loading_)
            return;
        hintLabel_->setText(tr("Running as administrator takes effect after a restart."));
        hintLabel_->show();
        commit();
    });
    connect(soundEnabled_, &QCheckBox::toggled, this, &GeneralPage::commit);
    connect(logEnabled_, &QCheckBox::toggled, this, &GeneralPage::commit);
}

// Clearing the box and adding its first item both change the current index, so signals are blocked
// to keep this from looking like a choice by the user. The old selection is lost; the caller has
// to select again.
void GeneralPage::fillLanguages()
{
    quietly(language_, [](QComboBox* combo) {
        combo->clear();
        combo->addItem(tr("System default"), QString());
        for (const QString& code : availableLanguages())
            combo->addItem(languageDisplayName(code), code);
    });
}

// Gets only changes that are meant to take effect: the user's, and the one from restoreDefaults().
// On failure the box is turned back quietly, since a live signal would call this handler again
// with the opposite value.
void GeneralPage::onStartOnBootToggled(bool on)
{
    if (loading_)
        return;
    // The system entry comes first and the config second, so the config does not record a switch
    // that failed. A missing autoStart_ takes the failure path too.
    if (autoStart_ && autoStart_->setEnabled(on)) {
        errorLabel_->hide();
        commit();
        return;
    }
    // The entry did not change: the box shows what is really in effect.
    setCheckedQuietly(startOnBoot_, !on);
    errorLabel_->setText(on ? tr("Could not add the program to the log-in start-up entries.")
                            : tr("Could not remove the program from the log-in start-up entries."));
    errorLabel_->show();
    logWarning("settings", QStringLiteral("Start at log-in could not be switched %1").arg(on ? "on" : "off"));
}

// Only reads: the start-at-log-in box takes the stored setting without its signal, so opening the
// page neither adds nor removes the log-in entry. Messages from earlier edits are hidden at the
// end.
void GeneralPage::load(Config* config)
{
    config_ = config;
    LoadingScope scope(this);
    // Reads the folder again, so newly added catalogues appear. This must come before the
    // selection below, because filling empties the box.
    fillLanguages();
    selectByData(language_, config->get<QString>(keys::language));
    selectByData(theme_, config->get<QString>(keys::theme));
    setCheckedQuietly(startOnBoot_, config->get<bool>(keys::startOnBoot));
    setCheckedQuietly(asAdmin_, config->get<bool>(keys::asAdmin));
    setCheckedQuietly(soundEnabled_, config->get<bool>(keys::soundEnabled));
    setCheckedQuietly(logEnabled_, config->get<bool>(keys::logEnabled));
    showDataFolder();
    hintLabel_->hide();
    errorLabel_->hide();
}

// The link's colour is the theme's, so it is set again when the theme changes.
void GeneralPage::showDataFolder()
{
    const QString dir = dataDir();
    // All three texts go into one arg() call, which replaces the markers in a single pass. With
    // chained calls, a percent sequence in the encoded link, such as "%20", could be taken for a
    // marker. The visible path is escaped because the label shows rich text: a folder named "a&b"
    // must not be read as markup.
    dataFolderLabel_->setText(QStringLiteral("<a href=\"%1\" style=\"color: %2; text-decoration: none;\">%3</a>")
                                  .arg(QUrl::fromLocalFile(dir).toString(), theme::iconColor().name(),
                                       QDir::toNativeSeparators(dir).toHtmlEscaped()));
}

void GeneralPage::changeEvent(QEvent* event)
{
    // Style events can arrive before the first load(), even while the page is being built. config_
    // is still null then and the label may not exist yet.
    if (event->type() == QEvent::StyleChange && config_)
        showDataFolder();
    EditingPage::changeEvent(event);
}

void GeneralPage::save(Config* config)
{
    writeSetting(config, keys::language, language_->currentData().toString());
    writeSetting(config, keys::theme, theme_->currentData().toString());
    writeSetting(config, keys::startOnBoot, startOnBoot_->isChecked());
    // The box is disabled but still carries the value load() put in, so saving other changes keeps
    // the stored setting.
    writeSetting(config, keys::asAdmin, asAdmin_->isChecked());
    writeSetting(config, keys::soundEnabled, soundEnabled_->isChecked());
    writeSetting(config, keys::logEnabled, logEnabled_->isChecked());
}

void GeneralPage::restoreDefaults()
{
    if (!config_)
        return;
    {
        // The block ends this scope before startOnBoot_ is set below. onStartOnBootToggled()
        // returns at once while loading_ is set, so within the scope the log-in entry would stay
        // unchanged.
        LoadingScope scope(this);
        selectByData(language_, Config::defaultValue(keys::language).toString());
        selectByData(theme_, Config::defaultValue(keys::theme).toString());
        setCheckedQuietly(asAdmin_, defaultBool(keys::asAdmin));
        setCheckedQuietly(soundEnabled_, defaultBool(keys::soundEnabled));
        setCheckedQuietly(logEnabled_, defaultBool(keys::logEnabled));
    }
    // With its signals live: a checked box removes the log-in entry.
    startOnBoot_->setChecked(defaultBool(keys::startOnBoot));
    // Needed even after the toggle above: setChecked() sends no signal when the box already has
    // the default, and the controls set quietly have not been committed. If the switch failed, the
    // box has turned back by now and its real state is saved.
    save(config_);
}

// The page must be cleared first, because a widget that still has a layout does not take a new
// one. The new controls hold no settings until the next load().
void GeneralPage::retranslate()
{
    clearPage(this);
    buildUi();
}

} // namespace kv

#include "moc_GeneralPage.cpp"
