#pragma once

#include "settings/SettingsPage.h"

namespace kv {

// "About": the icon, name, version and build line, the maker's notice with
// contact and feedback links, and the notices of the open source parts.
// It edits no setting.
class AboutPage : public SettingsPage {
    Q_OBJECT
public:
    explicit AboutPage(QWidget* parent = nullptr);

    QString id() const override { return QStringLiteral("about"); }
    QString title() const override { return tr("About"); }
    void load(Config*) override {}
    void save(Config*) override {}
    void retranslate() override;

    void showLicences();
    void openConfigFolder();

    // The notices, a line of 40 hyphens between blank lines, the licences.
    static QString licenceText();
    // The resource's UTF-8 text, or a line saying it is missing.
    static QString readResourceText(const QString& path);
    static QString buildLine();

private:
    void buildUi();
};

} // namespace kv
