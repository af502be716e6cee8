#include "WindowSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPoint>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>

#include <array>
#include <optional>
#include <vector>

#include "CommandRecord.h"
#include "Dispatch.h"
#include "PortList.h"
#include "frmRTR.h"

namespace kvl::WindowSettings {

namespace {

const QString kGroup = QStringLiteral("window");

// The lists whose selected entry is remembered, by control name and settings key.
struct ListKey {
    const char* control;
    const char* key;
};
constexpr std::array<ListKey, 7> kLists = {{{"cmbPort", "port"},
                                            {"cmbRate", "baudRate"},
                                            {"cmbParity", "parity"},
                                            {"cmbSize", "byteSize"},
                                            {"cmbStop", "stopBits"},
                                            {"cmbSRC", "source"},
                                            {"cmbDES", "destination"}}};
constexpr std::size_t kPortList = 0;
constexpr std::array<const char*, 2> kLabelBoxes = {"txtSRC", "txtDES"};
constexpr std::array<const char*, 2> kLabelKeys = {"sourceLabel", "destinationLabel"};

template <typename T>
T* Control(const frmRTR& window, const QString& name) {
    return window.findChild<T*>(name);
}

QCheckBox* ProtocolBox(const frmRTR& window, int id) {
    return Control<QCheckBox>(window, QStringLiteral("chkPro%1").arg(id));
}

QString Flags(const frmRTR& window, const char* prefix, int first, int last) {
    QString flags;
    for (int i = first; i <= last; ++i) {
        flags +=
            Control<QCheckBox>(window, QStringLiteral("%1%2").arg(QLatin1String(prefix)).arg(i))
                    ->isChecked()
                ? QLatin1Char('1')
                : QLatin1Char('0');
    }
    return flags;
}

// Everything a file gives, checked; applied only when all of it is good.
struct Saved {
    std::array<int, kLists.size()> listIndexes{};
    std::vector<int> protocols;
    QString levels, matrix;
    std::array<QString, 2> labels;
    std::optional<QPoint> position;
    QString portGone;  // the saved port, when the list no longer has it
};

bool IsFlags(const QString& text, int length) {
    if (text.size() != length) return false;
    for (QChar c : text) {
        if (c != QLatin1Char('0') && c != QLatin1Char('1')) return false;
    }
    return true;
}

bool IsLabel(const QString& text) {
    if (text.size() > static_cast<qsizetype>(CommandRecord::kLabelBoxLength)) return false;
    for (QChar c : text) {
        if (!IsLabelCharacter(c.unicode())) return false;
    }
    return true;
}

// Reads and checks the file; on a problem, *why says what is wrong.
std::optional<Saved> Read(const frmRTR& window, QSettings& settings, QString* why) {
    Saved saved;
    QString listValued;  // a key that reads as a list where one text belongs
    auto text = [&](const char* key) {
        const QVariant value = settings.value(QLatin1String(key));
        if (value.typeId() == QMetaType::QStringList && listValued.isEmpty()) {
            listValued = QLatin1String(key);
        }
        return value.toString();
    };
    auto fail = [&](const QString& reason) {
        *why = reason;
        return std::nullopt;
    };
    for (std::size_t i = 0; i < kLists.size(); ++i) {
        const QString value = text(kLists[i].key);
        const QComboBox* box = Control<QComboBox>(window, QLatin1String(kLists[i].control));
        // The port list's captions change with the devices present; its entries keep a key.
        int index = box->findData(value, kPortKeyRole);
        if (index < 0) index = box->findText(value, Qt::MatchExactly);
        // An adapter unplugged since, or a ports-file name renamed: port 1 stands in, and the
        // rest of the file still counts.
        if (index < 0 && i == kPortList && !value.isEmpty()) {
            saved.portGone = value;
            index = 0;
        }
        if (index < 0) {
            return fail(QStringLiteral("%1 \"%2\" is not in its list")
                            .arg(QLatin1String(kLists[i].key), value));
        }
        saved.listIndexes[i] = index;
    }
    for (const QString& name : settings.value(QStringLiteral("protocols")).toStringList()) {
        const ProtocolInfo* info = FindProtocolByName(name.trimmed().toStdString());
        if (!info || !info->selectable) {
            return fail(QStringLiteral("protocol \"%1\" cannot be selected").arg(name));
        }
        saved.protocols.push_back(BoxNumber(info->id));
    }
    saved.levels = text("levels");
    if (!IsFlags(saved.levels, CommandRecord::kLevelCount)) {
        return fail(QStringLiteral("levels \"%1\" are not eight 0/1 flags").arg(saved.levels));
    }
    saved.matrix = text("matrix");
    if (!IsFlags(saved.matrix, 3)) {
        return fail(QStringLiteral("matrix \"%1\" is not three 0/1 flags").arg(saved.matrix));
    }
    for (std::size_t i = 0; i < kLabelKeys.size(); ++i) {
        saved.labels[i] = text(kLabelKeys[i]);
        if (!IsLabel(saved.labels[i])) {
            return fail(QStringLiteral("%1 is longer than 9 characters or holds a character "
                                       "that is not one byte on the line")
                            .arg(QLatin1String(kLabelKeys[i])));
        }
    }
    if (!listValued.isEmpty()) {
        return fail(QStringLiteral("%1 holds a list, not one value").arg(listValued));
    }
    const QVariant position = settings.value(QStringLiteral("position"));
    if (position.isValid()) {
        if (!position.canConvert<QPoint>()) return fail(QStringLiteral("position is not a point"));
        const QPoint point = position.toPoint();
        // A screen that is gone since the last run: the windowing system places the window.
        if (QGuiApplication::screenAt(point)) saved.position = point;
    }
    return saved;
}

void Apply(frmRTR& window, const Saved& saved) {
    for (std::size_t i = 0; i < kLists.size(); ++i) {
        Control<QComboBox>(window, QLatin1String(kLists[i].control))
            ->setCurrentIndex(saved.listIndexes[i]);
    }
    for (int id = 1; id <= kProtocolCount; ++id) {
        bool checked = false;
        for (int chosen : saved.protocols) checked = checked || chosen == id;
        ProtocolBox(window, id)->setChecked(checked);
    }
    for (int level = 1; level <= CommandRecord::kLevelCount; ++level) {
        Control<QCheckBox>(window, QStringLiteral("chkLevel%1").arg(level))
            ->setChecked(saved.levels[level - 1] == QLatin1Char('1'));
    }
    for (int box = 0; box <= 2; ++box) {
        Control<QCheckBox>(window, QStringLiteral("chkMatrix%1").arg(box))
            ->setChecked(saved.matrix[box] == QLatin1Char('1'));
    }
    for (std::size_t i = 0; i < kLabelBoxes.size(); ++i) {
        Control<QLineEdit>(window, QLatin1String(kLabelBoxes[i]))->setText(saved.labels[i]);
    }
    if (saved.position) window.move(*saved.position);
}

// What Save writes of the operator's choices, by key: all but the window's position, which
// the windowing system may change by itself.
QList<std::pair<QString, QVariant>> ChoiceValues(const frmRTR& window) {
    QList<std::pair<QString, QVariant>> values;
    for (const ListKey& list : kLists) {
        const QComboBox* box = Control<QComboBox>(window, QLatin1String(list.control));
        const QVariant key = box->currentData(kPortKeyRole);
        values.append(
            {QLatin1String(list.key), key.isValid() ? key.toString() : box->currentText()});
    }
    QStringList protocols;
    for (int id = 1; id <= kProtocolCount; ++id) {
        if (ProtocolBox(window, id)->isChecked()) {
            const std::string_view name = FindProtocol(ProtocolOfBox(id))->name;
            protocols << QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
        }
    }
    values.append({QStringLiteral("protocols"), protocols});
    values.append({QStringLiteral("levels"), Flags(window, "chkLevel", 1, 8)});
    values.append({QStringLiteral("matrix"), Flags(window, "chkMatrix", 0, 2)});
    for (std::size_t i = 0; i < kLabelBoxes.size(); ++i) {
        values.append({QLatin1String(kLabelKeys[i]),
                       Control<QLineEdit>(window, QLatin1String(kLabelBoxes[i]))->text()});
    }
    return values;
}

// What a file gave: nothing, its choices (a port that is gone aside), or a reason not to use it.
struct Outcome {
    QString notUsed;   // why the file was not used; empty when used or nothing was saved
    QString portGone;  // the saved port, when the list no longer has it
};

Outcome RestoreFrom(frmRTR& window, QSettings& settings) {
    if (settings.status() == QSettings::AccessError) {
        return {QStringLiteral("the file cannot be read"), {}};
    }
    if (settings.status() != QSettings::NoError) return {QStringLiteral("the file is damaged"), {}};
    settings.beginGroup(kGroup);
    const bool nothingSaved = settings.childKeys().isEmpty();
    const QVariant version = settings.value(QStringLiteral("version"));
    QString why;
    std::optional<Saved> saved;
    if (!nothingSaved) {
        if (!version.isValid() || version.toString() != QString::number(kVersion)) {
            why = QStringLiteral("written by another version");
        } else {
            saved = Read(window, settings, &why);
        }
    }
    settings.endGroup();
    if (nothingSaved) return {};
    if (!saved) return {why, {}};
    Apply(window, *saved);
    return {{}, saved->portGone};
}

QString NotUsedNotice(const QString& file, const QString& why) {
    return QStringLiteral(
               "Saved settings not used (%1: %2); the window starts with its designed values")
        .arg(file, why);
}

}  // namespace

void Save(const frmRTR& window, QSettings& settings) {
    settings.beginGroup(kGroup);
    settings.remove(QString());  // keys of an older layout do not linger
    settings.setValue(QStringLiteral("version"), kVersion);
    for (const auto& [key, value] : ChoiceValues(window)) settings.setValue(key, value);
    settings.setValue(QStringLiteral("position"), window.pos());
    settings.endGroup();
    settings.sync();
}

QString Restore(frmRTR& window, QSettings& settings) {
    const Outcome outcome = RestoreFrom(window, settings);
    if (!outcome.notUsed.isEmpty()) {
        return NotUsedNotice(settings.fileName(), outcome.notUsed) + QLatin1Char('.');
    }
    if (!outcome.portGone.isEmpty()) {
        return QStringLiteral(
                   "The saved port %1 is not present now; port 1 is selected in its "
                   "place.")
            .arg(outcome.portGone);
    }
    return {};
}

}  // namespace kvl::WindowSettings

namespace kvl {

namespace {

// The groups of the settings file: the window's, the recent ports' and the Line Log's.
bool HoldsOurSettings(const QSettings& settings) {
    if (settings.allKeys().isEmpty()) return true;  // an empty file: nothing saved yet
    const QStringList groups = settings.childGroups();
    return groups.contains(QStringLiteral("window")) || groups.contains(QStringLiteral("ports")) ||
           groups.contains(QStringLiteral("LineLog"));
}

// Why the file at `path` may be neither read nor written now; empty when it may.
QString Refusal(const UserFile::Examined& examined) {
    if (examined.kind == UserFile::Kind::Other) return examined.what;
    if (examined.kind == UserFile::Kind::Regular && examined.size > UserFile::kSizeLimit) {
        return QStringLiteral("larger than %1, the limit for a settings file")
            .arg(UserFile::SizeLimitText());
    }
    return {};
}

}  // namespace

QString SettingsFilePath() {
    QString organization = QCoreApplication::organizationName();
    if (organization.isEmpty()) organization = QStringLiteral("Unknown Organization");
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QLatin1Char('/') + organization + QLatin1Char('/') +
           QCoreApplication::applicationName() + QStringLiteral(".conf");
}

SettingsStore::SettingsStore(const QString& path)
    : path_(path), refused_(Refusal(UserFile::Examine(path))) {}

QString SettingsStore::restore(frmRTR& window) {
    if (!refused_.isEmpty()) {
        return WindowSettings::NotUsedNotice(path_, refused_) +
               QStringLiteral(", leaves the file alone and saves nothing of this run.");
    }
    QStringList notices;
    const UserFile::Examined examined = UserFile::Examine(path_);
    QString why;
    QString portGone;
    if (examined.kind == UserFile::Kind::Regular) {
        // Read once as bytes first: a file that is not text is no settings file, though
        // QSettings would find keys in it.
        const std::optional<QByteArray> bytes = UserFile::Read(path_, &why);
        if (!bytes) {
            why = QStringLiteral("the file ") + why;
        } else if (const QString notText = UserFile::NotText(*bytes); !notText.isEmpty()) {
            why = QStringLiteral("the file is damaged or not a settings file: ") + notText;
            replaced_ = true;
        } else {
            QSettings settings(path_, QSettings::IniFormat);
            if (settings.status() == QSettings::NoError && !HoldsOurSettings(settings)) {
                why = QStringLiteral(
                    "the file is damaged or not a settings file: it holds none of the "
                    "window's settings");
                replaced_ = true;
            } else {
                const WindowSettings::Outcome outcome =
                    WindowSettings::RestoreFrom(window, settings);
                why = outcome.notUsed;
                portGone = outcome.portGone;
                replaced_ = settings.status() == QSettings::FormatError;
                window.restoreLineLogState(settings);
            }
        }
    }
    if (!why.isEmpty()) {
        keptAsIs_ = why;
        atStart_ = WindowSettings::ChoiceValues(window);
        notices << WindowSettings::NotUsedNotice(path_, why) +
                       QStringLiteral(
                           " and leaves the file as it is unless a choice is "
                           "changed.");
    } else if (!portGone.isEmpty()) {
        notices << QStringLiteral(
                       "The saved port %1 is not present now; port 1 is selected in its place.")
                       .arg(portGone);
    }
    const QString problem = UserFile::WriteProblem(examined.target);
    if (!problem.isEmpty()) {
        notices << QStringLiteral("Settings will not be saved: %1.").arg(problem);
    }
    return notices.join(QLatin1Char(' '));
}

QString SettingsStore::save(const frmRTR& window) {
    auto notSaved = [](const QString& why) {
        return QStringLiteral("Settings not saved: %1.").arg(why);
    };
    if (!refused_.isEmpty()) return notSaved(QStringLiteral("%1 is %2").arg(path_, refused_));
    if (!keptAsIs_.isEmpty() && WindowSettings::ChoiceValues(window) == atStart_) {
        return notSaved(QStringLiteral("%1 is left as it is (%2)").arg(path_, keptAsIs_));
    }
    // Looked at again: what stands there now is what would be written over.
    const UserFile::Examined examined = UserFile::Examine(path_);
    if (const QString refusal = Refusal(examined); !refusal.isEmpty()) {
        return notSaved(QStringLiteral("%1 is %2").arg(path_, refusal));
    }
    if (const QString problem = UserFile::WriteProblem(examined.target); !problem.isEmpty()) {
        return notSaved(problem);
    }
    // QSettings writes through QSaveFile: a new file beside the old one, renamed over it once
    // whole, and through a link to the file the link leads to.
    QSettings settings(path_, QSettings::IniFormat);
    if (replaced_) {
        // Nothing of a file that held no settings is kept but the recent ports of this run.
        const QVariant recent = settings.value(QStringLiteral("ports/recent"));
        settings.clear();
        if (recent.isValid()) settings.setValue(QStringLiteral("ports/recent"), recent);
    }
    WindowSettings::Save(window, settings);
    window.saveLineLogState(settings);
    settings.sync();
    if (settings.status() == QSettings::AccessError) {
        return notSaved(QStringLiteral("%1 cannot be written").arg(path_));
    }
    return {};
}

}  // namespace kvl
