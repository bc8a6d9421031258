#pragma once

#include "core/Result.h"
#include "settings/SettingsPage.h"

#include <QFuture>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kv {

class ITranslator;
struct Translation;
namespace deepl {
struct Usage;
}

// "Translate": the service, the target language and the user's own DeepL
// key (stored protected), with a connection test that translates "Hello"
// and, for DeepL, shows the key's character usage. A service configured by
// hand that the page has no editor for (Azure) is shown and kept.
class TranslatePage : public EditingPage {
    Q_OBJECT
public:
    explicit TranslatePage(QWidget* parent = nullptr);

    QString id() const override { return QStringLiteral("translate"); }
    QString title() const override { return tr("Translate"); }
    void load(Config* config) override;
    void save(Config* config) override;
    void retranslate() override;

    QString currentProvider() const;
    void restoreDefaults();
    void testConnection();

    static QString signUpUrl();

private:
    void buildUi();
    void refreshProvider(const QString& target);
    void selectProvider(const QString& provider);
    QString hintHtml() const;
    void saveKey(Config* config);
    void onTestFinished(quint64 test, QFuture<Result<Translation>> future);
    void onUsageFinished(quint64 test, QFuture<Result<deepl::Usage>> future);

    ITranslator* testTranslator_ = nullptr;
    // Each test gets a number; replies of an older test are dropped.
    quint64 testSerial_ = 0;
    QComboBox* translateProvider_ = nullptr;
    QComboBox* translateTarget_ = nullptr;
    QWidget* translateKeyRow_ = nullptr;
    QWidget* keyRowLabel_ = nullptr;
    QLineEdit* translateKey_ = nullptr;
    QPushButton* translateShowKey_ = nullptr;
    QLabel* keyError_ = nullptr;
    QPushButton* translateTest_ = nullptr;
    QLabel* translateTestResult_ = nullptr;
    QLabel* translateHint_ = nullptr;
};

} // namespace kv
