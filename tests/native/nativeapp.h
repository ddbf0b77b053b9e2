#ifndef NATIVEAPP_H
#define NATIVEAPP_H

// The Qt application object that library code needs (translations, the event loop of
// deferred deletions), made once for the test executable.

#include <QCoreApplication>

inline void ensureCoreApplication()
{
  static int argc = 1;
  static char name[] = "test";
  static char *argv[] = { name, nullptr };
  if ( !QCoreApplication::instance() )
    new QCoreApplication( argc, argv );
}

#endif // NATIVEAPP_H
