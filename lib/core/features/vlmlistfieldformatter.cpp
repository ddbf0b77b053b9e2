#include "vlmlistfieldformatter.h"
#include "vlmvaluerelationfieldformatter.h"
#include "vlmapplication.h"

QString VlmListFieldFormatter::id() const
{
  return QStringLiteral( "List" );
}

QString VlmListFieldFormatter::representValue( VlmVectorLayer *, int, const QVariantMap &, const QVariant &, const QVariant &value ) const
{
  if ( value.isNull() )
    return VlmApplication::nullRepresentation();
  return VlmValueRelationFieldFormatter::valueToStringList( value ).join( QLatin1String( ", " ) );
}
