#ifndef VLMOGRCSVCOLUMNS_H
#define VLMOGRCSVCOLUMNS_H

#include "velm_core.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <ogr_api.h>

/**
 * The columns of a CSV file that hold its geometry, as GDAL reads the file without open options:
 * a column of WKT (typed "WKT" in the .csvt, or named "WKT" or "_WKT..."), or the coordinates of a
 * point (columns typed CoordX, CoordY and CoordZ, or Point(X), Point(Y) and Point(Z), in the .csvt).
 * Each such column is an attribute of the layer as well as its geometry.
 *
 * GDAL's CSV writer does not keep the two in step: a feature it appends gets the coordinate
 * columns from its attributes, a file it rewrites gets them (and every WKT column) from the
 * geometries, and the .csvt it writes then types coordinates as plain numbers and WKT as text,
 * while a WKT column of another name than "WKT" is renamed "_WKT" + its name. Read again, such a
 * file has lost its geometry. The "ogr" provider makes attribute and geometry agree before each
 * write (columnsFromGeometry(), geometryFromColumns()) and puts the names and types of these
 * columns back once the file is written (restore()).
 */
class VELM_CORE_EXPORT VlmOgrCsvColumns
{
  public:
    //! What a column holds.
    enum Role
    {
      Attribute, //!< an attribute only
      Wkt,       //!< a geometry as WKT
      X,         //!< the x coordinate of the point
      Y,         //!< the y coordinate of the point
      Z,         //!< the z coordinate of the point
    };

    //! No column holding a geometry.
    VlmOgrCsvColumns() = default;

    /**
     * The columns of the CSV file \a path (a path of the system, the file's .csvt beside it) as
     * \a layer, the file opened by GDAL, has them: one field a column.
     */
    static VlmOgrCsvColumns read( const QString &path, OGRLayerH layer );

    //! Whether a column holds a geometry.
    bool holdsGeometry() const;
    //! How many geometries the columns hold (the geometry fields a reader of the file finds).
    int geometryCount() const;
    /**
     * Why no geometry can be written: the file has a geometry that GDAL does not read from
     * columns that this class knows, so that GDAL's writer would not keep it. Empty when
     * geometries can be written.
     */
    QString refusal() const { return mRefusal; }
    //! Whether the field \a field is a column that holds (part of) a geometry.
    bool holdsGeometry( int field ) const;

    /**
     * Writes the columns that hold the first geometry of \a f (the provider's) from that
     * geometry; false, with \a error, when they cannot hold it (a line in the columns of a point).
     */
    bool columnsFromGeometry( OGRFeatureH f, QString &error ) const;
    /**
     * Sets the geometries of \a f from the columns that hold them: the first (the provider's)
     * only when \a first, the others (which the provider shows as attributes only) always. False,
     * with \a error, when a column's value is no geometry (a text that is no WKT).
     */
    bool geometryFromColumns( OGRFeatureH f, bool first, QString &error ) const;
    //! Why \a value, given to the field \a field, cannot be written; empty when it can.
    QString valueRefusal( int field, const QString &fieldName, const char *value ) const;

    //! The field \a index was deleted from the layer.
    void fieldDeleted( int index );
    //! A field was added at the end of the layer.
    void fieldAdded();

    /**
     * Once GDAL has written the CSV file \a path, whose columns are the fields \a names: puts
     * back the names and the .csvt types of the columns that hold a geometry. False, with
     * \a error, when the files cannot be read or written, or do not have the columns expected.
     */
    bool restore( const QString &path, const QStringList &names, QString &error ) const;

  private:
    struct Column
    {
      Role role = Attribute;
      //! The column's type in the .csvt as the file had it (empty without one).
      QString type;
      //! The geometry field the column belongs to (-1: none).
      int geometryField = -1;
    };

    //! Finds the geometry field of each column again, after a column was deleted.
    void assignGeometryFields();
    //! The index of the column of \a role (X, Y or Z), -1 without one.
    int coordinateColumn( Role role ) const;

    QList<Column> mColumns;
    QString mFileName;
    bool mHasTypes = false;
    QString mRefusal;
};

#endif // VLMOGRCSVCOLUMNS_H
