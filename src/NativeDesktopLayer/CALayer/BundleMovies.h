#pragma once

// The movies compiled into the program (Qt resources under ":/movies", made by
// scripts/make-startup-movie), found by their plain name: "LongOpening" is
// ":/movies/LongOpening.mp4". A play request names a movie from outside the program, so only a
// plain name of letters, digits, '-' and '_' is looked up; anything else (a path, a URL, "..")
// names no movie.

#include <QString>
#include <QUrl>

#include <optional>

namespace BundleMovies {

// Whether `name` is a plain movie name (it may still name no movie).
bool isPlainName(const QString& name);
// The movie's address for the player, or none.
std::optional<QUrl> url(const QString& name);

} // namespace BundleMovies
