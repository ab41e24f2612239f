#pragma once

// A colour named by its meaning rather than its value ("the label colour", "the system orange").
// It is resolved against a palette when it is drawn, so the same token follows the light and
// dark appearance by itself.

#include <QColor>
#include <QPalette>

#include <optional>

class SystemColor {
public:
    enum class Role {
        // From the palette.
        label,
        secondaryLabel,
        controlAccent,
        windowBackground,
        controlBackground,
        quinarySystemFill,
        separator,
        // The plain colours that never change with the appearance.
        plainRed,
        plainWhite,
        plainBlack,
        // The standard named colours, slightly adjusted for the dark appearance.
        systemRed,
        systemOrange,
        systemYellow,
        systemGreen,
        systemMint,
        systemTeal,
        systemCyan,
        systemBlue,
        systemIndigo,
        systemPurple,
        systemPink,
        systemBrown,
        systemGray,
        // A fixed RGBA value.
        fixed,
    };

    constexpr explicit SystemColor(Role role)
        : role_(role) {}
    static SystemColor fixed(const QColor& color);

    // The same colour with its alpha component set (not multiplied) to `alpha`.
    SystemColor withAlphaComponent(double alpha) const;
    // The same colour made `factor` times as opaque as it is (a colour that is already
    // translucent stays so).
    SystemColor opacity(double factor) const;

    Role role() const { return role_; }
    std::optional<double> alphaComponent() const { return alpha_; }

    QColor resolve(const QPalette& palette) const;
    // Against the application's palette.
    QColor resolve() const;

    friend bool operator==(const SystemColor& a, const SystemColor& b) {
        return a.role_ == b.role_ && a.alpha_ == b.alpha_ && a.opacity_ == b.opacity_ &&
               a.fixed_ == b.fixed_;
    }

private:
    Role role_;
    std::optional<double> alpha_;
    double opacity_ = 1.0;
    QColor fixed_;
};
