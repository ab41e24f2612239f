#include "NativeDesktopLayer/DesktopControl/UserInfoNumber.h"

#include <QMetaType>

#include <limits>

std::optional<int64_t> userInfoInteger(const QVariantMap& userInfo, const char* key) {
    const auto value = userInfo.find(QString::fromUtf8(key));
    if (value == userInfo.end()) {
        return std::nullopt;
    }
    switch (value->typeId()) {
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::SChar:
        return static_cast<int64_t>(value->toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar: {
        const qulonglong number = value->toULongLong();
        if (number > static_cast<qulonglong>(std::numeric_limits<int64_t>::max())) {
            return std::nullopt;
        }
        return static_cast<int64_t>(number);
    }
    default:
        return std::nullopt;
    }
}
