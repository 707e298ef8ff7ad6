#pragma once
// Work on untrusted files by libraries that do not survive every damaged file runs in a child
// process: the child hands its answer back through a pipe, and a child that dies, fails or
// takes too long means the file is damaged, while the caller lives on.
#include <QByteArray>
#include <functional>
#include <optional>

namespace plat {

// Runs work in a forked child and returns what it produced; nothing when the child could not
// be started, threw, died or did not end within timeLimitMs (it is then killed).
std::optional<QByteArray> RunInChild(const std::function<QByteArray()>& work, int timeLimitMs);

}  // namespace plat
