#include "vlmgeometryvalidator.h"

// The error type is registered when the library is loaded: the Python bindings read the
// signature of errorFound when the module is imported, and only a type known by then is
// handed to Python slots as a copy (an unknown one is wrapped in place and would dangle once
// the slot returns).
static const int sErrorMetaTypeId = qRegisterMetaType<VlmGeometry::Error>( "VlmGeometry::Error" );

VlmGeometryValidator::VlmGeometryValidator( const VlmGeometry &geometry, QVector<VlmGeometry::Error> *errors, VlmGeometry::ValidationMethod method )
  : mGeometry( geometry )
  , mErrors( errors )
  , mMethod( method )
{
  Q_UNUSED( sErrorMetaTypeId )
}

VlmGeometryValidator::~VlmGeometryValidator()
{
  // a thread destroyed while it runs aborts the process: stop it and wait for it
  stop();
  if ( QThread::currentThread() != this )
    wait();
  delete mErrors;
}

void VlmGeometryValidator::stop()
{
  mStop.store( true );
}

void VlmGeometryValidator::addError( const VlmGeometry::Error &error )
{
  if ( mErrors )
    *mErrors << error;
}

void VlmGeometryValidator::run()
{
  mStop.store( false );
  QVector<VlmGeometry::Error> found;
  mGeometry.validateGeometry( found, mMethod );
  for ( const VlmGeometry::Error &e : found )
  {
    if ( mStop.load() )
      break;
    addError( e );
    emit errorFound( e );
  }
}

void VlmGeometryValidator::validateGeometry( const VlmGeometry &geometry, QVector<VlmGeometry::Error> &errors, VlmGeometry::ValidationMethod method )
{
  geometry.validateGeometry( errors, method );
}
