#ifndef VLMDATUMTRANSFORM_H
#define VLMDATUMTRANSFORM_H

#include "velm_core.h"

#include <QList>
#include <QString>

class VlmCoordinateReferenceSystem;

/**
 * The catalogue of datum transforms, numbered by the library's reference-system database.
 */
class VELM_CORE_EXPORT VlmDatumTransform
{
  public:
    //! The datum transforms chosen for the two sides of a coordinate transform (-1: none).
    struct TransformPair
    {
      TransformPair( int sourceTransformId = -1, int destinationTransformId = -1 )
        : sourceTransformId( sourceTransformId )
        , destinationTransformId( destinationTransformId )
      {}

      int sourceTransformId = -1;
      int destinationTransformId = -1;

      bool operator==( const VlmDatumTransform::TransformPair &other ) const
      {
        return other.sourceTransformId == sourceTransformId && other.destinationTransformId == destinationTransformId;
      }

      bool operator!=( const VlmDatumTransform::TransformPair &other ) const
      {
        return other.sourceTransformId != sourceTransformId || other.destinationTransformId != destinationTransformId;
      }
    };

    //! Description of one datum transform.
    struct TransformInfo
    {
      int datumTransformId = -1;
      int epsgCode = 0;
      QString sourceCrsAuthId;
      QString destinationCrsAuthId;
      QString sourceCrsDescription;
      QString destinationCrsDescription;
      QString remarks;
      QString scope;
      bool preferred = false;
      bool deprecated = false;
    };

    //! The datum transforms between the geographic systems of \a source and \a destination.
    static QList<VlmDatumTransform::TransformPair> datumTransformations( const VlmCoordinateReferenceSystem &source, const VlmCoordinateReferenceSystem &destination );

    //! PROJ string of a datum transform, empty when unknown.
    static QString datumTransformToProj( int datumTransformId );

    //! Id of the datum transform of a PROJ string (or of an "AUTH:code" identifier), -1 when none.
    static int projStringToDatumTransformId( const QString &string );

    //! Description of a datum transform; its id is -1 when \a datumTransformId is unknown.
    static VlmDatumTransform::TransformInfo datumTransformInfo( int datumTransformId );

    //! The "AUTH:code" identifier of a datum transform, empty when unknown.
    static QString datumTransformAuthId( int datumTransformId );

    /**
     * Whether the datum transform can run here: it is in the catalogue and the grids it needs
     * are installed. Otherwise \a error (when given) receives why not, naming the missing grids.
     */
    static bool isAvailable( int datumTransformId, QString *error = nullptr );
};

#endif // VLMDATUMTRANSFORM_H
