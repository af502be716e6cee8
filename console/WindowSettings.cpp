#include "WindowSettings.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPoint>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>

#include <array>
#include <optional>
#include <utility>

#include "CommandRecord.h"
#include "Dispatch.h"
#include "frmRTR.h"

namespace kvl::WindowSettings {

namespace {

const QString kGroup = QStringLiteral("window");

// The settings key of each list's entry, in WindowChoices::List order.
constexpr std::array<const char*, WindowChoices::kListCount> kListKeys = {
    "port", "baudRate", "parity", "byteSize", "stopBits", "source", "destination"};

QString Flags(const bool* flags, std::size_t count) {
    QString text;
    for (std::size_t i = 0; i < count; ++i) text += flags[i] ? QLatin1Char('1') : QLatin1Char('0');
    return text;
}

bool IsFlags(const QString& text, int length) {
    if (text.size() != length) return false;
    for (QChar c : text) {
        if (c != QLatin1Char('0') && c != QLatin1Char('1')) return false;
    }
    return true;
}

template <std::size_t N>
void ReadFlags(const QString& text, std::array<bool, N>& flags) {
    for (std::size_t i = 0; i < N; ++i)
        flags[i] = text[static_cast<qsizetype>(i)] == QLatin1Char('1');
}

bool IsLabel(const QString& text) {
    if (text.size() > static_cast<qsizetype>(CommandRecord::kLabelBoxLength)) return false;
    for (QChar c : text) {
        if (!IsLabelCharacter(c.unicode())) return false;
    }
    return true;
}

// What a file gave, checked: the choices to apply, or a reason not to use the file.
struct Saved {
    WindowChoices choices;
    QString portGone;  // the saved port, when the list no longer has it
};

// Reads and checks the file; on a problem, *why says what is wrong.
std::optional<Saved> Read(const frmRTR& window, QSettings& settings, QString* why) {
    Saved saved;
    WindowChoices& choices = saved.choices;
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
    for (std::size_t i = 0; i < kListKeys.size(); ++i) {
        const auto list = static_cast<WindowChoices::List>(i);
        const QString value = text(kListKeys[i]);
        if (!window.offers(list, value)) {
            // An adapter unplugged since, or a ports-file name renamed: port 1 stands in, and
            // the rest of the file still counts.
            if (list == WindowChoices::List::Port && !value.isEmpty()) {
                saved.portGone = value;
            } else {
                return fail(QStringLiteral("%1 \"%2\" is not in its list")
                                .arg(QLatin1String(kListKeys[i]), value));
            }
        }
        choices.lists[i] = value;
    }
    for (const QString& name : settings.value(QStringLiteral("protocols")).toStringList()) {
        const ProtocolInfo* info = FindProtocolByName(name.trimmed().toStdString());
        if (!info || !info->selectable) {
            return fail(QStringLiteral("protocol \"%1\" cannot be selected").arg(name));
        }
        choices.protocols.push_back(info->id);
    }
    const QString levels = text("levels");
    if (!IsFlags(levels, CommandRecord::kLevelCount)) {
        return fail(QStringLiteral("levels \"%1\" are not eight 0/1 flags").arg(levels));
    }
    ReadFlags(levels, choices.levels);
    const QString matrix = text("matrix");
    if (!IsFlags(matrix, 3)) {
        return fail(QStringLiteral("matrix \"%1\" is not three 0/1 flags").arg(matrix));
    }
    ReadFlags(matrix, choices.matrix);
    for (const auto& [key, label] : {std::pair{"sourceLabel", &choices.sourceLabel},
                                     std::pair{"destinationLabel", &choices.destinationLabel}}) {
        *label = text(key);
        if (!IsLabel(*label)) {
            return fail(QStringLiteral("%1 is longer than 9 characters or holds a character "
                                       "that is not one byte on the line")
                            .arg(QLatin1String(key)));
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
        if (QGuiApplication::screenAt(point)) choices.position = point;
    }
    return saved;
}

// The choices to compare, for a file kept as it is: all but the window's position, which the
// windowing system may change by itself.
WindowChoices ChoicesButPlace(const frmRTR& window) {
    WindowChoices choices = window.choices();
    choices.position.reset();
    return choices;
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
    window.apply(saved->choices);
    return {{}, saved->portGone};
}

QString NotUsedNotice(const QString& file, const QString& why) {
    return QStringLiteral(
               "Saved settings not used (%1: %2); the window starts with its designed values")
        .arg(file, why);
}

}  // namespace

void Save(const frmRTR& window, QSettings& settings) {
    const WindowChoices choices = window.choices();
    settings.beginGroup(kGroup);
    settings.remove(QString());  // keys of an older layout do not linger
    settings.setValue(QStringLiteral("version"), kVersion);
    for (std::size_t i = 0; i < kListKeys.size(); ++i) {
        settings.setValue(QLatin1String(kListKeys[i]), choices.lists[i]);
    }
    QStringList protocols;
    for (ProtocolId id : choices.protocols) {
        const std::string_view name = FindProtocol(id)->name;
        protocols << QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    }
    settings.setValue(QStringLiteral("protocols"), protocols);
    settings.setValue(QStringLiteral("levels"),
                      Flags(choices.levels.data(), choices.levels.size()));
    settings.setValue(QStringLiteral("matrix"),
                      Flags(choices.matrix.data(), choices.matrix.size()));
    settings.setValue(QStringLiteral("sourceLabel"), choices.sourceLabel);
    settings.setValue(QStringLiteral("destinationLabel"), choices.destinationLabel);
    settings.setValue(QStringLiteral("position"), choices.position.value_or(window.pos()));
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

// The groups of the settings file: the window's, the recent ports', the Line Log's and the
// Tap window's.
bool HoldsOurSettings(const QSettings& settings) {
    if (settings.allKeys().isEmpty()) return true;  // an empty file: nothing saved yet
    const QStringList groups = settings.childGroups();
    return groups.contains(QStringLiteral("window")) || groups.contains(QStringLiteral("ports")) ||
           groups.contains(QStringLiteral("LineLog")) || groups.contains(QStringLiteral("Tap"));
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
                window.restoreTapState(settings);
            }
        }
    }
    if (!why.isEmpty()) {
        keptAsIs_ = why;
        atStart_ = WindowSettings::ChoicesButPlace(window);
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
    if (!keptAsIs_.isEmpty() && WindowSettings::ChoicesButPlace(window) == atStart_) {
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
    window.saveTapState(settings);
    settings.sync();
    if (settings.status() == QSettings::AccessError) {
        return notSaved(QStringLiteral("%1 cannot be written").arg(path_));
    }
    return {};
}

}  // namespace kvl
