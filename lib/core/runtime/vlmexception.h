#ifndef VLMEXCEPTION_H
#define VLMEXCEPTION_H

#include "velm_core.h"

#include <QString>

/**
 * Base class of the library's exceptions: carries a message.
 */
class VELM_CORE_EXPORT VlmException
{
  public:
    explicit VlmException( const QString &message )
      : mWhat( message )
    {}

    virtual ~VlmException() = default;

    //! Returns the message of the exception.
    QString what() const { return mWhat; }

  private:
    QString mWhat;
};

/**
 * Raised when a coordinate transformation fails.
 */
class VELM_CORE_EXPORT VlmCsException : public VlmException
{
  public:
    explicit VlmCsException( const QString &message )
      : VlmException( message )
    {}
};

/**
 * Raised when a processing algorithm fails.
 */
class VELM_CORE_EXPORT VlmProcessingException : public VlmException
{
  public:
    explicit VlmProcessingException( const QString &message )
      : VlmException( message )
    {}
};

#endif // VLMEXCEPTION_H
