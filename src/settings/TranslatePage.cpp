/*
 * Lets the user choose the translation service, the target language and a DeepL key, and tries the
 * choice out with a one-word translation. The chosen service steers the rest: refreshProvider
 * shows or hides the key row and rebuilds the language list and the hint to match. Edits go
 * through commit to save, and the key takes its own path because it is stored protected. The
 * connection test is asynchronous, and a serial number ties each reply to the test that asked for
 * it, so late replies cannot touch a newer test or a rebuilt page.
 */
#include "settings/TranslatePage.h"

#include "core/Config.h"
#include "core/ConfigKeys.h"
#include "core/LanguageNames.h"
#include "core/Log.h"
#include "core/ProtectedString.h"
#include "translate/DeepLTranslator.h"
#include "translate/Translator.h"

#include <QComboBox>
#include <QFormLayout>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace kv {
namespace {

// These ids are both the item data of the service box and the text stored under the provider key,
// so changing one would orphan existing settings.
const QString kGoogle = QStringLiteral("google");
const QString kDeepL = QStringLiteral("deepl");
const QString kAzure = QStringLiteral("azure");

} // namespace

TranslatePage::TranslatePage(QWidget* parent)
    : EditingPage(parent)
{
    buildUi();
}

QString TranslatePage::signUpUrl()
{
    return QStringLiteral("https://www.deepl.com/pro-api");
}

void TranslatePage::buildUi()
{
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);

    translateProvider_ = new QComboBox(this);
    translateProvider_->setObjectName(QStringLiteral("translateProvider"));
    translateProvider_->addItem(tr("Google Translate (free, unofficial endpoint)"), kGoogle);
    translateProvider_->addItem(QStringLiteral("DeepL"), kDeepL);
    form->addRow(tr("Service:"), translateProvider_);
    translateTarget_ = makeLanguageCombo("translateTarget", this);
    translateTarget_->addItem(tr("Same as the interface language"), QString());
    form->addRow(tr("Translate to:"), translateTarget_);

    translateKeyRow_ = new QWidget(this);
    translateKeyRow_->setObjectName(QStringLiteral("translateKeyRow"));
    translateKey_ = new QLineEdit(translateKeyRow_);
    translateKey_->setObjectName(QStringLiteral("translateKey"));
    translateKey_->setEchoMode(QLineEdit::Password);
    translateKey_->setPlaceholderText(DeepLTranslator::hasBuiltinKey()
                                          ? tr("Optional: your own DeepL API key replaces the built-in one")
                                          : tr("Your DeepL API key"));
    translateShowKey_ = new QPushButton(tr("Show"), translateKeyRow_);
    translateShowKey_->setObjectName(QStringLiteral("translateShowKey"));
    translateShowKey_->setCheckable(true);
    auto* keyLayout = new QHBoxLayout(translateKeyRow_);
    keyLayout->setContentsMargins(0, 0, 0, 0);
    keyLayout->addWidget(translateKey_, 1);
    keyLayout->addWidget(translateShowKey_, 0);
    form->addRow(tr("API key:"), translateKeyRow_);
    // The form makes this label itself, so it is fetched once here; hiding the row's widget alone
    // would leave "API key:" standing by itself.
    keyRowLabel_ = form->labelForField(translateKeyRow_);
    keyError_ = makeErrorLabel(this);
    form->addRow(QString(), keyError_);

    translateTest_ = new QPushButton(tr("Test connection"), this);
    translateTest_->setObjectName(QStringLiteral("translateTest"));
    translateTest_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    translateTestResult_ = new QLabel(this);
    translateTestResult_->setObjectName(QStringLiteral("translateTestResult"));
    translateTestResult_->setWordWrap(true);
    // It shows what the service answered: as text, never as markup.
    translateTestResult_->setTextFormat(Qt::PlainText);
    translateTestResult_->hide();
    auto* testRow = new QHBoxLayout;
    testRow->setContentsMargins(0, 0, 0, 0);
    testRow->addWidget(translateTest_, 0);
    testRow->addWidget(translateTestResult_, 1);
    form->addRow(QString(), testRow);

    translateHint_ = makeHintLabel(this);
    translateHint_->setObjectName(QStringLiteral("translateHint"));
    translateHint_->setTextFormat(Qt::RichText);
    translateHint_->setTextInteractionFlags(Qt::TextBrowserInteraction);
    connect(translateHint_, &QLabel::linkActivated, this, &openLink);
    translateHint_->show();
    form->addRow(translateHint_);

    layout->addLayout(form);
    layout->addStretch();
    QPushButton* restore = addRestoreDefaultsRow(layout, this);
    connect(restore, &QPushButton::clicked, this, &TranslatePage::restoreDefaults);

    // Has to come after the key row, the target list and the hint exist, since it touches all of
    // them, and before the signals are connected, so that the first fill saves nothing.
    refreshProvider(QString());

    // The old result spoke of another service, so it is hidden. The language list is rebuilt
    // before commit, so the provider is saved together with a target that the new service offers.
    connect(translateProvider_, &QComboBox::currentIndexChanged, this, [this] {
        refreshProvider(QString());
        translateTestResult_->hide();
        commit();
    });
    connect(translateTarget_, &QComboBox::currentIndexChanged, this, &TranslatePage::commit);
    // editingFinished comes on Enter or when the field loses focus, so a key is encrypted and
    // stored once, not at each typed character.
    connect(translateKey_, &QLineEdit::editingFinished, this, &TranslatePage::commit);
    connect(translateShowKey_, &QPushButton::toggled, this, [this](bool checked) {
        translateKey_->setEchoMode(checked ? QLineEdit::Normal : QLineEdit::Password);
        translateShowKey_->setText(checked ? tr("Hide") : tr("Show"));
    });
    connect(translateTest_, &QPushButton::clicked, this, &TranslatePage::testConnection);
}

QString TranslatePage::currentProvider() const
{
    return translateProvider_->currentData().toString();
}

// For a stored "azure" the lookup gives -1, the entry is appended as "Azure Translator" and then
// selected, so a later save writes "azure" back. An added entry stays in the list until the page
// is built again. An empty provider adds nothing and selects the first entry.
void TranslatePage::selectProvider(const QString& provider)
{
    if (!provider.isEmpty() && indexOfData(translateProvider_, provider) < 0) {
        // Set up by hand (Azure's endpoint and key live in the file): shown
        // and kept, never replaced by the first entry.
        quietly(translateProvider_, [&](QComboBox* c) {
            c->addItem(provider == kAzure ? QStringLiteral("Azure Translator") : provider, provider);
        });
    }
    selectByData(translateProvider_, provider);
}

// Brings everything that depends on the service in line with the one selected now, so the provider
// must be selected before the call. An empty target means "keep the language chosen at present";
// load passes the stored one instead.
void TranslatePage::refreshProvider(const QString& target)
{
    const bool isDeepL = currentProvider() == kDeepL;
    translateKeyRow_->setVisible(isDeepL);
    if (keyRowLabel_)
        keyRowLabel_->setVisible(isDeepL);
    quietly(translateTarget_, [&](QComboBox* combo) {
        // Read before clear(), which would lose the selection.
        const QString wanted = target.isEmpty() ? combo->currentData().toString() : target;
        combo->clear();
        combo->addItem(tr("Same as the interface language"), QString());
        for (const QString& code : targetLanguagesFor(currentProvider()))
            combo->addItem(languageDisplayName(code), code);
        // A language the new service does not offer is not found: -1 becomes 0, the entry for the
        // interface language. The next save then stores that empty target.
        const int index = indexOfData(combo, wanted);
        combo->setCurrentIndex(std::max(index, 0));
    });
    translateHint_->setText(hintHtml());
}

// Returns markup for a rich-text label, so the translated sentences are escaped and the sign-up
// link is the only real tag. The DeepL text depends on whether a built-in key exists, since only
// then can the service be used without entering one.
QString TranslatePage::hintHtml() const
{
    QString text = tr("Text is sent to the service only when you press \"Translate\" in the recognized-text window.")
                 + QLatin1Char(' ');
    const QString provider = currentProvider();
    if (provider == kDeepL) {
        text += DeepLTranslator::hasBuiltinKey()
                    ? tr("This build includes a shared trial key with a one-time character credit. Once it is used "
                         "up, enter a free key of your own; it is stored encrypted for your user account on this "
                         "computer.")
                    : tr("The key is stored encrypted for your user account on this computer. A free DeepL "
                         "Developer key comes with a one-time credit of 1 million characters.");
        return text.toHtmlEscaped() + QStringLiteral(" <a href=\"%1\">").arg(signUpUrl())
             + tr("Get a DeepL API key").toHtmlEscaped() + QStringLiteral("</a>");
    }
    if (provider == kAzure) {
        text += tr("Azure Translator takes its endpoint, region and key from the configuration file; this page "
                   "keeps them as they are.");
        return text.toHtmlEscaped();
    }
    text += tr("Google Translate is used through the unofficial endpoint of Chrome's dictionary: free and without a "
               "key, but Google may rate-limit or stop it at any time, and it is not reachable from mainland China "
               "without a proxy. Switch to DeepL if it fails.");
    return text.toHtmlEscaped();
}

void TranslatePage::load(Config* config)
{
    config_ = config;
    LoadingScope scope(this);
    // The provider goes first because it decides which languages the target list holds.
    selectProvider(config->get<QString>(keys::translateProvider));
    refreshProvider(config->get<QString>(keys::translateTarget));
    // The store holds the protected form, while the field and every comparison in saveKey use the
    // plain text.
    quietly(translateKey_,
            [&](QLineEdit* e) { e->setText(unprotectString(config->get<QString>(keys::translateDeeplKey))); });
    keyError_->hide();
}

void TranslatePage::save(Config* config)
{
    writeSetting(config, keys::translateProvider, currentProvider());
    writeSetting(config, keys::translateTarget, translateTarget_->currentData().toString());
    saveKey(config);
}

// Compares plain texts, since the protected ones differ even for the same key. Blanks around a
// pasted key are dropped first, so they do not count as a change. An error shown earlier stays
// visible while the key is unchanged, because the early return comes before the label is hidden.
void TranslatePage::saveKey(Config* config)
{
    const QString key = translateKey_->text().trimmed();
    const QString stored = unprotectString(config->get<QString>(keys::translateDeeplKey));
    // Protection gives a new text every time: write only a changed key.
    if (key == stored)
        return;
    const QString sealed = protectString(key);
    // Only a key that is not empty can fail here; an emptied field goes on to the write and so
    // removes the stored key.
    if (!key.isEmpty() && sealed.isEmpty()) {
        // Never stored in the clear: the field goes back to what is stored.
        logWarning("settings", QStringLiteral("The DeepL key was not stored: it could not be encrypted"));
        keyError_->setText(tr("The key was not stored: it could not be encrypted with the private key in %1.")
                               .arg(secretKeyPath()));
        keyError_->show();
        quietly(translateKey_, [&](QLineEdit* e) { e->setText(stored); });
        return;
    }
    keyError_->hide();
    writeSetting(config, keys::translateDeeplKey, sealed);
}

// The key field is left alone, so a user's own key survives a reset of service and language.
void TranslatePage::restoreDefaults()
{
    if (!config_)
        return;
    {
        LoadingScope scope(this);
        selectByData(translateProvider_, Config::defaultValue(keys::translateProvider).toString());
        refreshProvider(QString());
        // Needed because refreshProvider with an empty target keeps the language selected before;
        // this moves the box to the interface language entry.
        selectByData(translateTarget_, QString());
    }
    save(config_);
}

void TranslatePage::testConnection()
{
    if (!config_)
        return;
    // createTranslator reads the config and not the controls, so whatever is on the page has to be
    // stored before it is called.
    save(config_);
    if (testTranslator_)
        testTranslator_->deleteLater();
    std::unique_ptr<ITranslator> translator = createTranslator(config_);
    // Ownership passes from the unique_ptr to the page as QObject parent. The translator must
    // outlive this function, because its reply arrives later.
    testTranslator_ = translator.release();
    testTranslator_->setParent(this);
    // Raised for each test, also one that stops for want of a key, so replies to an earlier test
    // no longer match. If test 1 is still open when test 2 starts, its reply carries 1 against a
    // serial of 2 and is ignored.
    const quint64 test = ++testSerial_;
    translateTestResult_->show();
    if (testTranslator_->needsKey()) {
        translateTestResult_->setText(tr("Enter the API key first."));
        return;
    }
    translateTest_->setEnabled(false);
    translateTestResult_->setText(tr("Testing..."));
    // Empty data stands for the interface language entry; the translator then picks its own code
    // for the default locale.
    QString to = translateTarget_->currentData().toString();
    if (to.isEmpty())
        to = testTranslator_->defaultTarget(QLocale());
    // Connected before the future is set, so a future that finishes at once is still noticed. The
    // watcher is a child of the page and goes with it; otherwise it removes itself after the
    // reply, and deleteLater leaves it alive long enough for future() to be read.
    auto* watcher = new QFutureWatcher<Result<Translation>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, test] {
        watcher->deleteLater();
        onTestFinished(test, watcher->future());
    });
    watcher->setFuture(testTranslator_->translate({QStringLiteral("Hello")}, to, QStringLiteral("en")));
}

// Checks the serial before touching any widget, then tells three outcomes apart: no result at all,
// a result carrying an error, and a translation. The button is enabled again in all three.
void TranslatePage::onTestFinished(quint64 test, QFuture<Result<Translation>> future)
{
    if (test != testSerial_)
        return; // a later test owns the button and the label
    translateTest_->setEnabled(true);
    // A translator deleted first ends its future without a result.
    if (future.resultCount() == 0) {
        translateTestResult_->setText(tr("The test was interrupted."));
        return;
    }
    const Result<Translation> result = future.result();
    if (!result.ok) {
        translateTestResult_->setText(result.error);
        return;
    }
    translateTestResult_->setText(
        tr("Connected: \"Hello\" is \"%1\".").arg(result.value.texts.value(0)));
    // Only DeepL reports usage; for another translator the cast gives null and the test ends here.
    // The query carries the same serial, as the button is already enabled and a new test may start
    // before the answer comes.
    auto* deepL = qobject_cast<DeepLTranslator*>(testTranslator_);
    if (!deepL)
        return;
    auto* watcher = new QFutureWatcher<Result<deepl::Usage>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, test] {
        watcher->deleteLater();
        onUsageFinished(test, watcher->future());
    });
    watcher->setFuture(deepL->usage());
}

// The usage is an extra: if it fails or comes too late, the "Connected" text simply stays.
// Otherwise it is appended, so with an English locale 1200 of 500000 reads "Used 1,200 of 500,000
// characters."
void TranslatePage::onUsageFinished(quint64 test, QFuture<Result<deepl::Usage>> future)
{
    if (test != testSerial_ || future.resultCount() == 0)
        return;
    const Result<deepl::Usage> result = future.result();
    if (!result.ok)
        return;
    const QLocale locale;
    translateTestResult_->setText(translateTestResult_->text() + QLatin1Char(' ')
                                  + tr("Used %1 of %2 characters.")
                                        .arg(locale.toString(result.value.characterCount),
                                             locale.toString(result.value.characterLimit)));
}

void TranslatePage::retranslate()
{
    // Replies of a test still running are dropped with their translator.
    if (testTranslator_)
        testTranslator_->deleteLater();
    // Without this, the next test would call deleteLater on an object that is already gone.
    testTranslator_ = nullptr;
    // clearPage deletes only widgets, so a watcher can outlive the old label and button. With the
    // serial raised, its reply is turned away before it reaches the rebuilt ones. The dialog loads
    // the page afterwards, which brings back the service, target and key.
    ++testSerial_;
    clearPage(this);
    buildUi();
}

} // namespace kv

#include "moc_TranslatePage.cpp"
