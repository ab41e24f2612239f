#include "Managers/AppearanceSettingsSource.h"

#include <QColor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QVariant>

namespace {

constexpr const char* kPortalService = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettingsInterface = "org.freedesktop.portal.Settings";
constexpr const char* kAppearanceNamespace = "org.freedesktop.appearance";
// The tracker reads when a window is shown; a portal that hangs must not hold that up.
constexpr int kCallTimeoutMilliseconds = 250;

// A variant may arrive wrapped once or twice (the older Read method adds a layer).
QVariant unwrap(QVariant value) {
    while (value.canConvert<QDBusVariant>() &&
           value.metaType() == QMetaType::fromType<QDBusVariant>()) {
        value = value.value<QDBusVariant>().variant();
    }
    return value;
}

// Asked with the same short timeout as every other call: the bus interface's own question
// waits 25 s for a bus that does not answer, on the main thread.
bool portalRunning(const QDBusConnection& bus) {
    QDBusMessage ask = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    ask << QString::fromLatin1(kPortalService);
    const QDBusMessage reply = bus.call(ask, QDBus::Block, kCallTimeoutMilliseconds);
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           reply.arguments().constFirst().toBool();
}

std::optional<QVariant> readSetting(const QDBusConnection& bus, const char* key) {
    for (const char* method : {"ReadOne", "Read"}) {
        QDBusMessage call =
            QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettingsInterface, method);
        call << QString::fromLatin1(kAppearanceNamespace) << QString::fromLatin1(key);
        const QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMilliseconds);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            return unwrap(reply.arguments().front());
        }
        // Only an older portal without ReadOne is worth the second try.
        if (reply.errorName() != "org.freedesktop.DBus.Error.UnknownMethod") {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<std::array<double, 3>> accentFrom(const QVariant& value) {
    if (value.metaType() != QMetaType::fromType<QDBusArgument>()) {
        return std::nullopt;
    }
    const auto argument = value.value<QDBusArgument>();
    double red = -1;
    double green = -1;
    double blue = -1;
    argument.beginStructure();
    argument >> red >> green >> blue;
    argument.endStructure();
    // Out of range means "no accent colour set".
    for (double component : {red, green, blue}) {
        if (!(component >= 0.0 && component <= 1.0)) {
            return std::nullopt;
        }
    }
    return std::array<double, 3>{red, green, blue};
}

} // namespace

std::optional<std::string> PortalAppearanceSettings::stringForKey(const std::string& key) {
    if (key == kIconAppearanceThemeKey) {
        readingForTint_ = readPortal();
        return themeFor(*readingForTint_);
    }
    if (key == kIconAppearanceTintColorKey) {
        const Reading reading = readingForTint_ ? *readingForTint_ : readPortal();
        readingForTint_.reset();
        if (reading.accentColor) {
            return tintNameFor(*reading.accentColor);
        }
    }
    return std::nullopt;
}

std::string PortalAppearanceSettings::themeFor(const Reading& reading) {
    if (!reading.colorScheme) {
        return "RegularAutomatic";
    }
    const std::string kind = reading.accentColor ? "Tinted" : "Regular";
    switch (*reading.colorScheme) {
    case 1:
        return kind + "Dark";
    case 2:
        return kind + "Light";
    default:
        return kind + "Automatic";
    }
}

std::string PortalAppearanceSettings::tintNameFor(const std::array<double, 3>& rgb) {
    const QColor color = QColor::fromRgbF(static_cast<float>(rgb[0]), static_cast<float>(rgb[1]),
                                          static_cast<float>(rgb[2]));
    const float saturation = color.hsvSaturationF();
    const float value = color.valueF();
    if (saturation < 0.3F || color.hsvHueF() < 0) {
        return "gray";
    }
    const float hue = color.hsvHueF() * 360.0F;
    if (hue >= 15.0F && hue < 45.0F && value < 0.6F) {
        return "brown";
    }
    if (hue < 15.0F || hue >= 345.0F) {
        return "red";
    }
    if (hue < 40.0F) {
        return "orange";
    }
    if (hue < 70.0F) {
        return "yellow";
    }
    if (hue < 165.0F) {
        return "green";
    }
    if (hue < 255.0F) {
        return "blue";
    }
    if (hue < 300.0F) {
        return "purple";
    }
    return "pink";
}

PortalAppearanceSettings::Reading PortalAppearanceSettings::readPortal() {
    Reading reading;
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !portalRunning(bus)) {
        return reading;
    }
    if (const auto scheme = readSetting(bus, "color-scheme")) {
        bool ok = false;
        const uint value = scheme->toUInt(&ok);
        if (ok) {
            reading.colorScheme = value;
        }
    }
    if (!reading.colorScheme) {
        return reading;
    }
    if (const auto accent = readSetting(bus, "accent-color")) {
        reading.accentColor = accentFrom(*accent);
    }
    return reading;
}
