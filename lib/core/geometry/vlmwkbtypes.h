#ifndef VLMWKBTYPES_H
#define VLMWKBTYPES_H

#include <QObject>
#include <QString>

#include "velm_core.h"

/**
 * Catalogue of WKB geometry types and the rules that classify a type code and move it
 * within its family (flat, single and multi forms, z and m dimensions, 2.5D forms).
 */
class VELM_CORE_EXPORT VlmWkbTypes
{
    Q_GADGET

  public:
    enum Type
    {
      Unknown = 0,
      Point = 1,
      LineString = 2,
      Polygon = 3,
      Triangle = 17,
      MultiPoint = 4,
      MultiLineString = 5,
      MultiPolygon = 6,
      GeometryCollection = 7,
      CircularString = 8,
      CompoundCurve = 9,
      CurvePolygon = 10,
      MultiCurve = 11,
      MultiSurface = 12,
      NoGeometry = 100,
      PointZ = 1001,
      LineStringZ = 1002,
      PolygonZ = 1003,
      TriangleZ = 1017,
      MultiPointZ = 1004,
      MultiLineStringZ = 1005,
      MultiPolygonZ = 1006,
      GeometryCollectionZ = 1007,
      CircularStringZ = 1008,
      CompoundCurveZ = 1009,
      CurvePolygonZ = 1010,
      MultiCurveZ = 1011,
      MultiSurfaceZ = 1012,
      PointM = 2001,
      LineStringM = 2002,
      PolygonM = 2003,
      TriangleM = 2017,
      MultiPointM = 2004,
      MultiLineStringM = 2005,
      MultiPolygonM = 2006,
      GeometryCollectionM = 2007,
      CircularStringM = 2008,
      CompoundCurveM = 2009,
      CurvePolygonM = 2010,
      MultiCurveM = 2011,
      MultiSurfaceM = 2012,
      PointZM = 3001,
      LineStringZM = 3002,
      PolygonZM = 3003,
      MultiPointZM = 3004,
      MultiLineStringZM = 3005,
      MultiPolygonZM = 3006,
      GeometryCollectionZM = 3007,
      CircularStringZM = 3008,
      CompoundCurveZM = 3009,
      CurvePolygonZM = 3010,
      MultiCurveZM = 3011,
      MultiSurfaceZM = 3012,
      TriangleZM = 3017,
      Point25D = static_cast<int>( 0x80000001 ),
      LineString25D,
      Polygon25D,
      MultiPoint25D,
      MultiLineString25D,
      MultiPolygon25D
    };
    Q_ENUM( Type )

    enum GeometryType
    {
      PointGeometry,
      LineGeometry,
      PolygonGeometry,
      UnknownGeometry,
      NullGeometry
    };
    Q_ENUM( GeometryType )

    //! True for the base codes 1 to 12 and 17.
    static bool isFlatBase( long long c ) { return ( c >= 1 && c <= 12 ) || c == 17; }
    //! True for the six 2.5D codes.
    static bool is25DCode( int c ) { return c >= static_cast<int>( 0x80000001 ) && c <= static_cast<int>( 0x80000006 ); }

    //! Returns the base type of \a type: its flat form without z, m or 2.5D.
    static Type flatType( Type type )
    {
      const long long c = static_cast<int>( type );
      if ( c == Unknown || c == NoGeometry )
        return type;
      if ( isFlatBase( c ) )
        return type;
      if ( is25DCode( static_cast<int>( c ) ) )
        return static_cast<Type>( static_cast<int>( c + 2147483648LL ) );
      if ( isFlatBase( c - 1000 ) )
        return static_cast<Type>( c - 1000 );
      if ( isFlatBase( c - 2000 ) )
        return static_cast<Type>( c - 2000 );
      if ( isFlatBase( c - 3000 ) )
        return static_cast<Type>( c - 3000 );
      return Unknown;
    }

    //! Returns true when \a type names a member of the enumeration.
    static bool isKnownCode( Type type )
    {
      const int c = static_cast<int>( type );
      return c == Unknown || c == NoGeometry || flatType( type ) != Unknown;
    }

    //! Maps a flat result to the form (Z, M, ZM, 2.5D) of \a form.
    static Type withFormOf( Type flat, Type form )
    {
      if ( flat == Unknown || flat == NoGeometry )
        return flat;
      const int c = static_cast<int>( form );
      if ( is25DCode( c ) )
        return to25D( flat );
      Type r = flat;
      if ( hasZ( form ) )
        r = addZ( r );
      if ( hasM( form ) )
        r = addM( r );
      return r;
    }

    //! Returns the single type of \a type, in the same form.
    static Type singleType( Type type )
    {
      Type s = Unknown;
      switch ( isKnownCode( type ) ? flatType( type ) : Unknown )
      {
        case Point: case MultiPoint: s = Point; break;
        case LineString: case MultiLineString: s = LineString; break;
        case Polygon: case MultiPolygon: s = Polygon; break;
        case CircularString: s = CircularString; break;
        case CompoundCurve: case MultiCurve: s = CompoundCurve; break;
        case CurvePolygon: case MultiSurface: s = CurvePolygon; break;
        case Triangle: s = Triangle; break;
        case NoGeometry: s = NoGeometry; break;
        default: s = Unknown; break;
      }
      return withFormOf( s, type );
    }

    //! Returns the multi type of \a type, in the same form.
    static Type multiType( Type type )
    {
      Type s = Unknown;
      switch ( isKnownCode( type ) ? flatType( type ) : Unknown )
      {
        case Point: case MultiPoint: s = MultiPoint; break;
        case LineString: case MultiLineString: s = MultiLineString; break;
        case Polygon: case MultiPolygon: s = MultiPolygon; break;
        case GeometryCollection: s = GeometryCollection; break;
        case CircularString: case CompoundCurve: case MultiCurve: s = MultiCurve; break;
        case CurvePolygon: case MultiSurface: s = MultiSurface; break;
        case NoGeometry: s = NoGeometry; break;
        default: s = Unknown; break;
      }
      if ( s == GeometryCollection && is25DCode( static_cast<int>( type ) ) )
        return Unknown;
      return withFormOf( s, type );
    }

    //! Returns true for a multi type (and for codes that name no member).
    static bool isMultiType( Type type )
    {
      if ( !isKnownCode( type ) )
        return true;
      switch ( flatType( type ) )
      {
        case MultiPoint: case MultiLineString: case MultiPolygon: case GeometryCollection:
        case MultiCurve: case MultiSurface:
          return true;
        default:
          return false;
      }
    }

    //! Returns true for a single type: not Unknown and not a multi type.
    static bool isSingleType( Type type ) { return type != Unknown && !isMultiType( type ); }

    //! Returns true for the curved types.
    static bool isCurvedType( Type type )
    {
      if ( !isKnownCode( type ) )
        return false;
      switch ( flatType( type ) )
      {
        case CircularString: case CompoundCurve: case CurvePolygon: case MultiCurve: case MultiSurface:
          return true;
        default:
          return false;
      }
    }

    //! Returns the coarse geometry type of \a type.
    static GeometryType geometryType( Type type )
    {
      if ( !isKnownCode( type ) )
        return UnknownGeometry;
      switch ( flatType( type ) )
      {
        case Point: case MultiPoint: return PointGeometry;
        case LineString: case MultiLineString: case CircularString: case CompoundCurve: case MultiCurve:
          return LineGeometry;
        case Polygon: case MultiPolygon: case CurvePolygon: case MultiSurface: case Triangle:
          return PolygonGeometry;
        case NoGeometry: return NullGeometry;
        default: return UnknownGeometry;
      }
    }

    //! Returns the dimension of the geometry type: 0 points, 1 lines, 2 polygons.
    static int wkbDimensions( Type type )
    {
      switch ( geometryType( type ) )
      {
        case LineGeometry: return 1;
        case PolygonGeometry: return 2;
        default: return 0;
      }
    }

    //! Returns the 2.5D form of \a type where the base has one.
    static Type to25D( Type type )
    {
      if ( !isKnownCode( type ) )
        return Unknown;
      const Type b = flatType( type );
      if ( b == NoGeometry )
        return NoGeometry;
      const int c = static_cast<int>( b );
      if ( c >= 1 && c <= 6 )
        return static_cast<Type>( static_cast<int>( 0x80000000 ) + c );
      return Unknown;
    }

    //! Returns true when \a type carries z values (Z, ZM and 2.5D forms).
    static bool hasZ( Type type )
    {
      const long long c = static_cast<int>( type );
      return isFlatBase( c - 1000 ) || isFlatBase( c - 3000 ) || is25DCode( static_cast<int>( c ) );
    }

    //! Returns true when \a type carries m values (M and ZM forms).
    static bool hasM( Type type )
    {
      const long long c = static_cast<int>( type );
      return isFlatBase( c - 2000 ) || isFlatBase( c - 3000 );
    }

    //! Returns the number of coordinates of a vertex of \a type.
    static int coordDimensions( Type type )
    {
      if ( type == Unknown || type == NoGeometry )
        return 0;
      return 2 + ( hasZ( type ) ? 1 : 0 ) + ( hasM( type ) ? 1 : 0 );
    }

    //! Adds the z dimension to \a type.
    static Type addZ( Type type )
    {
      if ( type == Unknown )
        return Unknown;
      if ( type == NoGeometry )
        return NoGeometry;
      if ( is25DCode( static_cast<int>( type ) ) || hasZ( type ) )
        return type;
      return static_cast<Type>( static_cast<int>( flatType( type ) ) + ( hasM( type ) ? 3000 : 1000 ) );
    }

    //! Adds the m dimension to \a type.
    static Type addM( Type type )
    {
      if ( type == Unknown )
        return Unknown;
      if ( type == NoGeometry )
        return NoGeometry;
      if ( is25DCode( static_cast<int>( type ) ) || hasM( type ) )
        return type;
      return static_cast<Type>( static_cast<int>( flatType( type ) ) + ( hasZ( type ) ? 3000 : 2000 ) );
    }

    //! Drops the z dimension of \a type.
    static Type dropZ( Type type )
    {
      if ( !hasZ( type ) )
        return type;
      const Type f = flatType( type );
      return hasM( type ) ? addM( f ) : f;
    }

    //! Drops the m dimension of \a type.
    static Type dropM( Type type )
    {
      if ( !hasM( type ) )
        return type;
      const Type f = flatType( type );
      return hasZ( type ) ? addZ( f ) : f;
    }

    //! Returns the flat type of \a type with the requested dimensions.
    static Type zmType( Type type, bool hasZ, bool hasM )
    {
      long long c = static_cast<int>( flatType( type ) );
      if ( hasZ )
        c += 1000;
      if ( hasM )
        c += 2000;
      return static_cast<Type>( static_cast<int>( c ) );
    }

    //! Returns a readable name of \a type ("PointZ").
    static QString displayString( Type type );
    //! Returns a readable name of the coarse geometry type.
    static QString geometryDisplayString( GeometryType type );
    //! Parses the type of a WKT text ("LineString Z (...)"); Unknown when it names none.
    static Type parseType( const QString &wktStr );
};

#endif // VLMWKBTYPES_H
