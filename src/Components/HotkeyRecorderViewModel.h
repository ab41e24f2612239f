#pragma once

// Which hotkey recorder is recording, process-wide: at most one at a time. Main thread only.

#include <QObject>
#include <QUuid>

#include <optional>

class HotkeyRecorderViewModel : public QObject {
    Q_OBJECT

public:
    static HotkeyRecorderViewModel& shared();

    std::optional<QUuid> activeRecorderID() const { return activeRecorderID_; }
    // Tells observers only when the value changes.
    void setActiveRecorderID(std::optional<QUuid> id);

    // When `id` is the active recorder: no recorder is active any more and the global hotkeys
    // resume. Otherwise nothing.
    void stopRecording(const QUuid& id);

signals:
    void activeRecorderIDChanged();

private:
    std::optional<QUuid> activeRecorderID_;
};
