#include "NativeDesktopLayer/DesktopControl/UserInfoNumber.h"

#include <QMetaType>

#include <limits>

namespace {

enum class IntegerKind { none, signedInteger, unsignedInteger };

IntegerKind integerKind(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::SChar:
        return IntegerKind::signedInteger;
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return IntegerKind::unsignedInteger;
    default:
        return IntegerKind::none;
    }
}

} // namespace

std::optional<int64_t> userInfoInteger(const QVariantMap& userInfo, const char* key) {
    const auto value = userInfo.find(QString::fromUtf8(key));
    if (value == userInfo.end()) {
        return std::nullopt;
    }
    switch (integerKind(*value)) {
    case IntegerKind::signedInteger:
        return static_cast<int64_t>(value->toLongLong());
    case IntegerKind::unsignedInteger: {
        const qulonglong number = value->toULongLong();
        if (number > static_cast<qulonglong>(std::numeric_limits<int64_t>::max())) {
            return std::nullopt;
        }
        return static_cast<int64_t>(number);
    }
    case IntegerKind::none:
        break;
    }
    return std::nullopt;
}

std::optional<uint32_t> userInfoWindowNumber(const QVariantMap& userInfo, const char* key) {
    const std::optional<int64_t> number = userInfoInteger(userInfo, key);
    if (!number || *number < 0 || *number > std::numeric_limits<uint32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<uint32_t>(*number);
}

std::optional<uint64_t> userInfoPanelID(const QVariantMap& userInfo, const char* key) {
    const auto value = userInfo.find(QString::fromUtf8(key));
    if (value == userInfo.end()) {
        return std::nullopt;
    }
    switch (integerKind(*value)) {
    case IntegerKind::signedInteger:
        return static_cast<uint64_t>(value->toLongLong());
    case IntegerKind::unsignedInteger:
        return static_cast<uint64_t>(value->toULongLong());
    case IntegerKind::none:
        break;
    }
    return std::nullopt;
}
