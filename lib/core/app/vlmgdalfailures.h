#ifndef VLMGDALFAILURES_H
#define VLMGDALFAILURES_H

#include <QStringList>

#include <cpl_error.h>

/**
 * Collects the failures and warnings GDAL reports (the reasons of a failed write, flush or
 * close) for as long as it lives, in place of GDAL's default output. Library code only.
 */
class VlmGdalFailures
{
  public:
    VlmGdalFailures() { CPLPushErrorHandlerEx( handler, this ); }
    ~VlmGdalFailures() { CPLPopErrorHandler(); }
    VlmGdalFailures( const VlmGdalFailures & ) = delete;
    VlmGdalFailures &operator=( const VlmGdalFailures & ) = delete;

    //! Each distinct failure message, in the order reported.
    QStringList messages;
    //! Each distinct warning, in the order reported.
    QStringList warnings;

  private:
    static void CPL_STDCALL handler( CPLErr cls, CPLErrorNum, const char *msg )
    {
      auto *self = static_cast<VlmGdalFailures *>( CPLGetErrorHandlerUserData() );
      if ( !self || !msg )
        return;
      QStringList &list = cls >= CE_Failure ? self->messages : self->warnings;
      if ( cls >= CE_Warning && !list.contains( QString::fromUtf8( msg ) ) )
        list << QString::fromUtf8( msg );
    }
};

#endif // VLMGDALFAILURES_H
