/*
 * Describes one GML feature class and finds its fields by a linear, case-sensitive search over
 * their names.
 */
#include "vlmgmlfeatureclass.h"

VlmGmlFeatureClass::VlmGmlFeatureClass( const QString &name, const QString &path )
  : mName( name )
  , mPath( path )
{
}

int VlmGmlFeatureClass::fieldIndex( const QString &name )
{
  for ( int i = 0; i < mFields.size(); ++i )
    if ( mFields.at( i ).name() == name )
      return i;
  return -1;
}
