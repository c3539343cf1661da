// The note entries of the document, handed out as frames.
#ifndef SIMHOST_FRAMES_H
#define SIMHOST_FRAMES_H

namespace simhost {

struct EntryStore {};

}  // namespace simhost

#endif
