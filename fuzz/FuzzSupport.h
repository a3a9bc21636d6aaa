#pragma once
// What every fuzz target needs: a private settings folder, message boxes that answer
// silently, and the input written to the file the parser under test reads.

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

namespace velv::fuzz {

// A folder of this process's own, with a trailing "/"; the settings folder points into it.
const QString& WorkDir();
// Writes the input to WorkDir() + name and answers the path.
QString PutInput(const QString& name, const uint8_t* data, size_t size);
QByteArray Bytes(const uint8_t* data, size_t size);

} // namespace velv::fuzz
