#ifndef VLMPYTHONRUNNER_H
#define VLMPYTHONRUNNER_H

#include "velm_core.h"

#include <QString>

/**
 * Utility class for running Python commands from various parts of the library.
 * There is no direct Python support in the core library, so it is expected that an
 * application with Python support creates a subclass that implements the pure virtual
 * functions during its initialisation. The static methods then work as expected.
 */
class VELM_CORE_EXPORT VlmPythonRunner
{
  public:
    //! Returns true if the runner has an instance (and thus is able to run commands).
    static bool isValid();

    //! Executes a Python statement.
    static bool run( const QString &command, const QString &messageOnError = QString() );

    //! Evaluates a Python statement; \a result receives its value.
    static bool eval( const QString &command, QString &result );

    /**
     * Assigns an instance of Python runner so that run() can be used. Takes ownership of
     * the object and deletes the previous instance.
     */
    static void setInstance( VlmPythonRunner *runner );

    virtual ~VlmPythonRunner() = default;

  protected:
    //! Protected constructor: can be instantiated only from children.
    VlmPythonRunner() = default;

    virtual bool runCommand( QString command, QString messageOnError = QString() ) = 0;
    virtual bool evalCommand( QString command, QString &result ) = 0;

  private:
    static VlmPythonRunner *sInstance;
};

#endif // VLMPYTHONRUNNER_H
