// Open CASCADE's stack of error handlers, kept per thread.
//
// Every `OCC_CATCH_SIGNALS` block in Open CASCADE pushes a `Standard_ErrorHandler` when it
// starts and removes it when it ends; a signal turned into an exception jumps to the newest
// handler of the thread it happened on. The library keeps the handlers of all threads in one
// list behind one mutex, although every lookup only ever asks for the handlers of the current
// thread. Its tolerance checks run such a block for each point they sample, so in a Boolean
// running on several threads all of them queue on that one mutex: the face–face intersections
// of a plate with a hundred holes took twice as long on fifteen threads as on one.
//
// The three functions that touch the list are defined here again, over a list per thread, and
// take the library's place in the process (the executable's definitions come first for every
// library, and the library calls its own through the same table). What a handler does —
// catching, the jump after a signal, the callbacks it destroys — is unchanged; the other
// members of the class stay the library's and reach the list only through these three.

#include <pthread.h>

#include <Standard_ErrorHandler.hxx>
#include <cstring>

namespace {

// The newest handler of this thread; each handler links to the one before it. The signal
// handler reads it too: in an executable a thread-local variable is reached without any
// allocation, so this file belongs in executables only, not in a shared library.
thread_local Standard_ErrorHandler* newest = nullptr;

}  // namespace

Standard_ErrorHandler::Standard_ErrorHandler()
    : myPrevious(nullptr), myStatus(Standard_HandlerVoid), myCallbackPtr(nullptr) {
  myThread = pthread_self();
  std::memset(&myLabel, 0, sizeof(myLabel));
  myPrevious = newest;
  newest = this;
}

void Standard_ErrorHandler::Unlink() {
  Standard_ErrorHandler* later = nullptr;
  Standard_ErrorHandler* current = newest;
  while (current != nullptr && current != this) {
    later = current;
    current = current->myPrevious;
  }
  if (current == nullptr) return;
  if (later == nullptr) {
    newest = current->myPrevious;
  } else {
    later->myPrevious = current->myPrevious;
  }
  myPrevious = nullptr;
  // The objects registered with this handler are destroyed with it, as after a jump.
  Standard_Address next = current->myCallbackPtr;
  myCallbackPtr = nullptr;
  while (next != nullptr) {
    auto* callback = static_cast<Standard_ErrorHandler::Callback*>(next);
    next = callback->myNext;
    callback->DestroyCallback();
  }
}

Standard_PErrorHandler Standard_ErrorHandler::FindHandler(const Standard_HandlerStatus status,
                                                          const Standard_Boolean unlink) {
  // The newest handler of this thread in the given state; with `unlink`, the newer ones in
  // other states are taken off the list on the way (a jump leaves their blocks).
  Standard_ErrorHandler* later = nullptr;
  Standard_ErrorHandler* current = newest;
  while (current != nullptr) {
    if (current->myStatus == status) return current;
    if (unlink) {
      if (later == nullptr) {
        newest = current->myPrevious;
      } else {
        later->myPrevious = current->myPrevious;
      }
    } else {
      later = current;
    }
    current = current->myPrevious;
  }
  return nullptr;
}
