#pragma once

// A home of its own for `quorvane` as the whole-path benchmarks run it: a later run (the
// database exists) whose start-up goes straight to the desktop as "Proceed to the Desktop" does,
// with the start-up movie, the start-up choice and the adapter dialog (which this machine's
// browsers, lacking their adapters, would bring) out of the way.
// QUORVANE_BENCH_PROGRAM names another build of the program to run, to compare two builds on
// one machine in one sitting.

#include "Managers/SettingsManager.h"
#include "qvncore/ConfigurationTypes.h"
#include "qvncore/Core.h"
#include "qvncore/Settings.h"

#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

namespace benchsupport {

class ProgramHome {
public:
    bool isValid() const { return home_.isValid(); }
    QString path() const { return home_.path(); }

    // Writes the settings of a later run into the home, through this process's own core
    // library; call it before the program starts. With `startupChoice` the start-up choice stays,
    // as on a first start, to be answered.
    void prepare(bool startupChoice = false) {
        qvncore::Core::init("bench", supportDirectory().toStdString(), "", 0);
        for (auto key : {qvncore::ApplicationSettingKey::playStartupAnimation,
                         qvncore::ApplicationSettingKey::showStartupScreen}) {
            if (startupChoice && key == qvncore::ApplicationSettingKey::showStartupScreen) {
                continue;
            }
            SettingsManager::shared()
                .getSetting(qvncore::CategoryType::personalization,
                            qvncore::SettingsGroupType::startup, key)
                .setValue<std::string>("0");
        }
        qvncore::Settings::settings().write<bool>("hasShownBrowserAdapterDialog", true);
        qvncore::Core::deinit();
    }

    // The program's environment: this one, with its folders in the home, on the X platform.
    QProcessEnvironment environment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", home_.path());
        environment.insert("XDG_DATA_HOME", home_.path() + "/data");
        environment.insert("XDG_CONFIG_HOME", home_.path() + "/config");
        environment.insert("XDG_CACHE_HOME", home_.path() + "/cache");
        environment.remove("QT_QPA_PLATFORM");
        return environment;
    }

    static QString program() {
        const QString other = qEnvironmentVariable("QUORVANE_BENCH_PROGRAM");
        return other.isEmpty() ? QStringLiteral(QUORVANE_APP_BINARY) : other;
    }

private:
    QString supportDirectory() const { return home_.path() + "/data/app.quorvane.Quorvane"; }

    QTemporaryDir home_;
};

} // namespace benchsupport
