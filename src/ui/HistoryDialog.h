#pragma once

#include "core/HistoryEntry.h"

#include <QDialog>
#include <QFuture>
#include <QHash>
#include <QImage>

#include <atomic>
#include <functional>
#include <memory>
#include <utility>

class QComboBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTimer;

namespace kv {

class HistoryManager;

// The history browser: the stored snips and pinned images as a grid of
// cards, newest first. It hands out the full images through its signals
// and never pins, copies or saves by itself.
class HistoryDialog : public QDialog {
    Q_OBJECT
public:
    explicit HistoryDialog(HistoryManager* manager, QWidget* parent = nullptr);
    ~HistoryDialog() override;

    // What the first dialog of a process would otherwise do on the GUI thread
    // before its first frame: the icon theme behind the Close button, the
    // button icons in the current theme's colour and the accessibility
    // bridge. Each is made once per process. Together they hold the thread
    // for 10-20 ms, each alone for a few: one idle turn apiece.
    static QList<std::function<void()>> readAheadSteps();

Q_SIGNALS:
    void pinRequested(const QImage& image);
    void copyRequested(const QImage& image);
    void saveRequested(const QImage& image);

protected:
    void changeEvent(QEvent* event) override;

private:
    void setupUi();
    QLayout* buildButtonRow();
    void refreshIcons();
    void reload();
    void updateButtons();
    QString currentId() const;
    void requestThumbnail(const QString& id, const QString& imagePath);
    void startWaitingReads();
    void makeThumbnail(const QString& id, const QImage& full);
    void applyThumbnail(const QString& id, const QImage& image);
    void applyReadyThumbnails();
    void withImage(const QString& id, std::function<void(const QImage&)> fn);
    void openEntry(const QString& id);
    void deleteSelected();
    void clearAll();
    void removeAfterQuestion(const QStringList& ids, const QString& question);

    HistoryManager* manager_;
    QComboBox* filter_ = nullptr;
    QListWidget* grid_ = nullptr;
    QLabel* emptyLabel_ = nullptr;
    QPushButton* pinButton_ = nullptr;
    QPushButton* copyButton_ = nullptr;
    QPushButton* saveButton_ = nullptr;
    QPushButton* deleteButton_ = nullptr;
    QPushButton* clearButton_ = nullptr;
    QPushButton* closeButton_ = nullptr; // the button box's, drawn in the theme's icon colour too
    QHash<QString, QListWidgetItem*> itemsById_;
    QList<std::pair<QString, QImage>> readyThumbnails_;
    // Thumbnail reads wait for the window's first frame to be on the screen:
    // made and scaled meanwhile, they slowed the X server taking that frame,
    // and every round trip of the GUI thread with it.
    QList<std::pair<QString, QString>> waitingReads_; // id, image path
    bool onScreen_ = false;
    // Thumbnails being made and written; the flag tells those not started
    // that the dialog is going.
    QList<QFuture<QImage>> writes_;
    std::shared_ptr<std::atomic<bool>> closing_ = std::make_shared<std::atomic<bool>>(false);
    QTimer* applyTimer_ = nullptr;
};

} // namespace kv
