#include "Utilities/AppSupport.h"

#include "Utilities/ApplicationIdentity.h"

#include <QDir>
#include <QStandardPaths>

std::string getAppSupportDirectory() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString identifier = QString::fromUtf8(kBundleIdentifier);
    if (base.isEmpty() || identifier.isEmpty()) {
        return {};
    }
    return QDir::cleanPath(QDir(base).filePath(identifier)).toStdString();
}
