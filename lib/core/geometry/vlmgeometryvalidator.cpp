#include "vlmgeometryvalidator.h"

VlmGeometryValidator::VlmGeometryValidator( const VlmGeometry &geometry, QVector<VlmGeometry::Error> *errors, VlmGeometry::ValidationMethod method )
  : mGeometry( geometry )
  , mErrors( errors )
  , mMethod( method )
{
  qRegisterMetaType<VlmGeometry::Error>( "VlmGeometry::Error" );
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
