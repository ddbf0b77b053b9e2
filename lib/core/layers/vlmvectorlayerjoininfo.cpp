/*
 * Translates between a target layer's fields and the joined layer's fields for one join
 * definition. prefixedFieldName() gives the name a joined field has in the target layer, and
 * extractJoinedFeature() looks up the same names to rebuild the joined feature from a target
 * feature.
 */
#include "vlmvectorlayerjoininfo.h"

void VlmVectorLayerJoinInfo::setEditable( bool enabled )
{
  mEditable = enabled;
  if ( !mEditable )
  {
    // Enabling editing again does not bring these two back, so set them after setEditable().
    mUpsertOnEdit = false;
    mCascadedDelete = false;
  }
}

QString VlmVectorLayerJoinInfo::prefixedFieldName( const VlmField &field ) const
{
  QString name;
  // A null prefix differs from an empty one: for layer roads and field width, null gives
  // roads_width and an empty prefix gives width.
  if ( mPrefix.isNull() )
  {
    if ( const VlmVectorLayer *layer = joinLayer() )
      name = layer->name() + QLatin1Char( '_' );
  }
  else
    name = mPrefix;
  return name + field.name();
}

VlmFeature VlmVectorLayerJoinInfo::extractJoinedFeature( const VlmFeature &feature ) const
{
  const VlmVectorLayer *layer = joinLayer();
  if ( !layer )
    return VlmFeature();
  const VlmFields joinFields = layer->fields();
  VlmFeature joined( joinFields );
  joined.initAttributes( joinFields.count() );
  const VlmFields targetFields = feature.fields();
  for ( int i = 0; i < joinFields.count(); ++i )
  {
    const VlmField f = joinFields.at( i );
    // The join field takes the target field's value, because the join condition makes the two
    // equal.
    if ( f.name() == mJoinFieldName )
    {
      const int target = targetFields.lookupField( mTargetFieldName );
      if ( target >= 0 )
        joined.setAttribute( i, feature.attribute( target ) );
      continue;
    }
    const int index = targetFields.lookupField( prefixedFieldName( f ) );
    if ( index >= 0 )
      joined.setAttribute( i, feature.attribute( index ) );
  }
  return joined;
}

bool VlmVectorLayerJoinInfo::hasSubset( bool blacklisted ) const
{
  return static_cast<bool>( mJoinFieldsSubset ) || ( blacklisted && !mBlackList.isEmpty() );
}

QStringList VlmVectorLayerJoinInfo::joinFieldNamesSubset( const VlmVectorLayerJoinInfo &info, bool blacklisted )
{
  QStringList names;
  if ( info.mJoinFieldsSubset )
    names = *info.mJoinFieldsSubset;
  else if ( blacklisted && !info.mBlackList.isEmpty() )
  {
    // A black list alone starts from all field names: a, b, c without b gives a, c.
    if ( const VlmVectorLayer *layer = info.joinLayer() )
    {
      const VlmFields fields = layer->fields();
      for ( int i = 0; i < fields.count(); ++i )
        names << fields.at( i ).name();
    }
  }
  if ( blacklisted )
  {
    for ( const QString &name : info.mBlackList )
      names.removeAll( name );
  }
  return names;
}
