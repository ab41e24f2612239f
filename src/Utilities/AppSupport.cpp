#include "Utilities/AppSupport.h"

#include "Utilities/ApplicationIdentity.h"

#include <QDir>

#include <cstdlib>

namespace {

// An XDG base directory: the variable's value when it is an absolute path; otherwise (unset,
// empty or relative, which the XDG rules say to ignore) `defaultUnderHome` under the home
// folder. Empty when neither can be had.
QString xdgBaseDirectory(const char* variable, const char* defaultUnderHome) {
    const QString value = QString::fromLocal8Bit(std::getenv(variable));
    if (!value.isEmpty() && QDir::isAbsolutePath(value)) {
        return QDir::cleanPath(value);
    }
    const QString home = QDir::homePath();
    if (home.isEmpty() || !QDir::isAbsolutePath(home)) {
        return {};
    }
    return QDir::cleanPath(QDir(home).filePath(QString::fromLatin1(defaultUnderHome)));
}

} // namespace

std::string getAppSupportDirectory() {
    const QString base = xdgBaseDirectory("XDG_DATA_HOME", ".local/share");
    const QString identifier = QString::fromUtf8(filesFolderName());
    if (base.isEmpty() || identifier.isEmpty()) {
        return {};
    }
    return QDir::cleanPath(QDir(base).filePath(identifier)).toStdString();
}
