#pragma once

#include <QWidget>

#include <cstdint>

class QComboBox;
class QLabel;
class QPushButton;
class QSettings;
class QTableView;

namespace kvl {

class LineLog;
class LineLogModel;
class LineDirectionFilter;
class LineRecorder;

// The Line Log: every frame sent and every answer received, as they happen, in a window of
// its own beside the main window. It follows the newest row until the operator scrolls up,
// and again once they scroll back to the bottom.
class LineLogWindow : public QWidget {
    Q_OBJECT

  public:
    explicit LineLogWindow(LineLog& log, QWidget* parent = nullptr);
    ~LineLogWindow() override;

    // Save writes the whole log; Record appends each entry from now on. Both choose pcapng
    // or text by the file's extension. They return an empty text when done, else why not,
    // which the window also shows.
    QString saveTo(const QString& path);
    QString recordTo(const QString& path);
    void stopRecording();
    bool isRecording() const;

    // The window's place and whether it was open, as kept in the settings between runs.
    struct State {
        QByteArray geometry;
        bool open = false;
    };
    static State ReadState(QSettings& settings);
    static void WriteState(QSettings& settings, const State& state);
    State state() const { return {saveGeometry(), open_}; }
    void applyState(const State& state);
    void saveState(QSettings& settings) const { WriteState(settings, state()); }
    void restoreState(QSettings& settings) { applyState(ReadState(settings)); }

    QTableView* view() const { return view_; }
    LineLogModel& model() const { return *model_; }

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  signals:
    // Something the operator must hear of on the main window's status line too (recording
    // stopped by itself).
    void notice(const QString& text);

  private:
    void copySelection();
    // The file to save or record to, .pcapng or text, from the Documents folder on; empty
    // when the operator cancels.
    QString askForFile(const QString& caption);
    void chooseSaveFile();
    void toggleRecording(bool on);
    void showState(const QString& text = {});

    LineLog& log_;
    LineLogModel* model_ = nullptr;
    LineDirectionFilter* filter_ = nullptr;
    LineRecorder* recorder_ = nullptr;
    QTableView* view_ = nullptr;
    QComboBox* cmbShown_ = nullptr;
    QPushButton* cmdRecord_ = nullptr;
    QLabel* lblState_ = nullptr;
    bool followNewest_ = true;
    std::uint64_t droppedShown_ = 0;  // the dropped entries the state line counts
    // Shown and not closed by the operator: the main window hides it on the way out, and
    // it opens again with the next start.
    bool open_ = false;
};

}  // namespace kvl
