#pragma once

#include <QRect>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>

#include "ByteString.h"
#include "WindowPlace.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSettings;
class QTableView;

namespace kvl {

class LineLog;
class LineLogModel;
class LineDirectionFilter;
class LogTable;
class LineRecorder;

// What the operator typed on the "Send bytes" line, read as bytes: hex bytes of one or two
// digits set apart by blanks ("10 02 41") when the first word is one, else text, a byte per
// character (Latin-1), with \xNN for any byte and \\ for a backslash. `bad` names the first
// word that is not a byte, and why, leaving `bytes` empty; both are empty for a blank line.
struct TypedBytes {
    ByteString bytes;
    QString bad;
};
TypedBytes ParseTypedBytes(const QString& text);

// The Line Log: every frame sent and every answer received, as they happen, in a window of
// its own beside the main window. It follows the newest row until the operator scrolls up,
// and again once they scroll back to the bottom.
// What the log's received bytes read as, for the status line: the protocol whose frame reader
// reads the most of them cleanly, its share, its twins and the runner-up, or that none does.
QString WhichProtocol(const LineLog& log);

// Who records to a file now, in words for a sentence ("the Line Log", "the Tap window"), the
// window `leftOut` aside; empty when nobody does. A Save or Record onto that file would cut
// the recording short and write over it.
using RecordingGuard = std::function<QString(const QString& path, const QWidget* leftOut)>;
// Why a Save or a Record does not write to `path`, which `recorder` is recording to.
QString NotSavedOverRecording(const QString& path, const QString& recorder);
QString NotRecordedOverRecording(const QString& path, const QString& recorder);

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
    // The file the log records to; empty when it records nothing.
    QString recordingPath() const;
    void setRecordingGuard(RecordingGuard guard) { recordingGuard_ = std::move(guard); }

    // The window's place, whether it was open, and its columns' widths, as kept in the
    // settings between runs. `sizedColumns` has a bit for each column the operator sized:
    // those keep their width, the others still widen to fit what they show.
    struct State {
        QByteArray geometry;
        bool open = false;
        QByteArray columns;
        int sizedColumns = 0;
        QStringList typed;  // the "Send bytes" lines sent, oldest first
    };
    // The "Send bytes" lines kept, the newest of them.
    static constexpr int kTypedKept = 50;
    static State ReadState(QSettings& settings);
    static void WriteState(QSettings& settings, const State& state);
    State state() const;
    void applyState(const State& state);
    void saveState(QSettings& settings) const { WriteState(settings, state()); }
    void restoreState(QSettings& settings) { applyState(ReadState(settings)); }

    // Shows the log where PlaceBeside puts it for `main`, unless it has a place already
    // (kept from an earlier run, or from an earlier showing).
    void showBeside(const QWidget& main);

    // Sends typed bytes the way every command goes out, as the row "bytes typed"; it returns
    // an empty text when the bytes went out, else why not (the main window says so too).
    using ByteSender = std::function<QString(const ByteString& bytes)>;
    void setByteSender(ByteSender sender) { sendBytes_ = std::move(sender); }
    // Reads the "Send bytes" line and sends it; Enter on the line does the same.
    void sendTyped();

    QTableView* view() const { return view_; }
    LineLogModel& model() const { return *model_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  signals:
    // Something the operator must hear of on the main window's status line too (recording
    // stopped by itself).
    void notice(const QString& text);

  private:
    void copySelection();
    void chooseSaveFile();
    void toggleRecording(bool on);
    void showState(const QString& text = {});
    LineLog& log_;
    LineLogModel* model_ = nullptr;
    LineDirectionFilter* filter_ = nullptr;
    LineRecorder* recorder_ = nullptr;
    RecordingGuard recordingGuard_;
    QTableView* view_ = nullptr;
    LogTable* table_ = nullptr;
    QComboBox* cmbShown_ = nullptr;
    QPushButton* cmdRecord_ = nullptr;
    QLabel* lblState_ = nullptr;
    QLineEdit* txtBytes_ = nullptr;
    ByteSender sendBytes_;
    QStringList typed_;      // the lines sent, oldest first
    qsizetype typedAt_ = 0;  // where Up and Down are in typed_; its size: the line itself
    QString draft_;          // what was on the line before Up
    bool placed_ = false;
    std::uint64_t droppedShown_ = 0;  // the dropped entries the state line counts
    // Shown and not closed by the operator: the main window hides it on the way out, and
    // it opens again with the next start.
    bool open_ = false;
};

}  // namespace kvl
