#ifndef VLMGDALFAILURES_H
#define VLMGDALFAILURES_H

#include <QStringList>

#include <cpl_error.h>
#include <cpl_vsi_error.h>

#include <cstring>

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

    /**
     * What the system said of a failed file operation when GDAL said nothing (a driver that
     * could not write a row to a full disk): the virtual file layer's message, else the text
     * of \a systemError (errno saved right after the call); empty when neither has one.
     */
    static QString systemReason( int systemError )
    {
      QString reason = QString::fromUtf8( VSIGetLastErrorMsg() ).trimmed();
      if ( reason.isEmpty() && systemError != 0 )
        reason = QString::fromLocal8Bit( std::strerror( systemError ) );
      return reason;
    }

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
