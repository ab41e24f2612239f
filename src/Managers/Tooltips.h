#pragma once

// Whether help texts are wanted: follows the tooltips settings group and logs every switch.
// The panel chrome's help texts follow it; the shared tooltip helper of the windows shows any
// non-empty text.

#include "Managers/SettingsGroupToggleObserver.h"

#include <QObject>

#include <optional>

class Tooltips : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool enabled READ enabled NOTIFY enabledChanged)

public:
    static Tooltips& shared();
    Tooltips();

    bool enabled() const { return enabled_; }

signals:
    void enabledChanged(bool enabled);

private:
    // Logs on every call, also when the value stays.
    void enable(bool value);

    bool enabled_ = true;
    std::optional<SettingsGroupToggleObserver> observer_;
};
