#include "Utilities/UserDefaults.h"

#include "Utilities/ApplicationIdentity.h"

std::unique_ptr<QSettings> userDefaults() {
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       filesFolderName(), "UserDefaults");
}
