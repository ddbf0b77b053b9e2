#ifndef VLMCSVGEOMETRYCOLUMN_H
#define VLMCSVGEOMETRYCOLUMN_H

#include "velm_core.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

#include <gdal.h>
#include <ogr_api.h>

class VlmStagedOutput;

/**
 * The rule for a field named "WKT" written to a CSV file whose geometry column GDAL names WKT.
 *
 * OGR reads that column back both as the geometry and as a field of that name, so a CSV file
 * read and written again brings the field along: the geometry is written in the column and the
 * field not again, and a CSV written from a CSV is the same file. That holds while the field's
 * text is the row's own geometry:
 *
 * - compare: a text is the row's own geometry when OGR reads it as the geometry the row is
 *   written with, or as the single geometry (empty or not) whose promotion to the layer's multi
 *   type is that geometry, however it is spelt (case, number forms). A text of another type,
 *   dimension (Z, M) or kind is another geometry; a text that OGR reads as no geometry (or as
 *   one followed by other text) is none.
 * - keep: a text that is another geometry is kept in a column of its own (named as a field of a
 *   taken name is, WKT2). A CSV file takes no new column once it holds a row, so at the first
 *   such text a second data set is made beside the target: the rows written so far, read back
 *   from the first data set (each with its geometry's text in the new column, which OGR reads
 *   as the same geometry), then that row and every later one. It takes the first one's place.
 * - stage: only an output that keeps a text pays for the second data set; one whose texts are
 *   all their rows' own writes its rows once. Keeping needs an output written beside its target
 *   (canKeep()); elsewhere (an append, a /vsi path) such a text is refused, naming the field
 *   and the text.
 *
 * The vector file writer applies it, and so every output that writes through the writer (the
 * layer exporter, the file sinks of processing). Library code only: the bindings do not see it.
 */
class VELM_CORE_EXPORT VlmCsvGeometryColumn
{
  public:
    //! The column's rule for the input field \a field, named \a fieldName.
    VlmCsvGeometryColumn( int field, const QString &fieldName );
    ~VlmCsvGeometryColumn();
    VlmCsvGeometryColumn( const VlmCsvGeometryColumn & ) = delete;
    VlmCsvGeometryColumn &operator=( const VlmCsvGeometryColumn & ) = delete;

    //! The input field whose text the column stands for.
    int field() const { return mField; }
    //! The name of that field.
    QString fieldName() const { return mFieldName; }

    /**
     * Reads \a text as OGR does: true and the geometry in \a geometry (the caller's to destroy)
     * when it is one whole geometry, false (and null) when it is none or is followed by other text.
     */
    static bool readText( const QString &text, OGRGeometryH &geometry );

    /**
     * Whether the geometry \a text (read from a field) is the row's own geometry \a written
     * (null: the row has none): the same type and coordinates, or a single geometry whose
     * promotion to the multi type of \a written is \a written (an empty one: the empty multi,
     * or the multi of that one empty part). Two empty geometries of one type are the same
     * (OGR writes them alike).
     */
    static bool sameGeometry( OGRGeometryH text, OGRGeometryH written );

    //! The reason a row is refused: its \a text would be lost, \a why.
    QString lost( const QString &text, const QString &why ) const;

    /**
     * Makes keeping possible: the second data set replaces \a target and is created with
     * \a driver, \a datasetOptions, \a layerOptions, \a layerName, the reference system
     * \a srs (copied; null: none) and \a type, as the first one was, so that it has the same
     * side files (a .csvt, a .prj); the text goes
     * into a new column \a columnName at the OGR field index \a column of the first data set's
     * fields (the later ones follow it).
     */
    void setKeeping( const QString &target, GDALDriverH driver, const QStringList &datasetOptions, const QStringList &layerOptions,
                     const QString &layerName, OGRSpatialReferenceH srs, OGRwkbGeometryType type, const QString &columnName, int column );
    //! Whether a text that is another geometry can be kept (else it is refused).
    bool canKeep() const { return mCanKeep; }
    //! The name of the column the text is kept in.
    QString keptName() const { return mColumnName; }
    //! The OGR field index of that column in the second data set.
    int keptColumn() const { return mColumn; }

    //! The second data set, which holds every row written so far and the column of the text.
    struct Kept
    {
      std::unique_ptr<VlmStagedOutput> staged;
      GDALDatasetH ds = nullptr;
      OGRLayerH layer = nullptr;
      QString writtenName;
      //! For each OGR field of the first data set, its index in the second.
      QVector<int> fieldMap;
      Kept();
      ~Kept();
      Kept( Kept && ) = default;
      Kept &operator=( Kept && ) = default;
    };

    /**
     * Makes the second data set from the first one's layer \a firstLayer (written to
     * \a firstName, still open): the \a rows written so far, synced to disk and read back,
     * each with its geometry's text in the new column. The first data set stays as it was.
     * False with \a error on failure (nothing is left of the second one). A file that could not
     * be made, written or read is told in the writer's form, "Cannot write FILE: REASON (...)",
     * with the system's reason (a full disk), and sets \a fileFailure; else \a error says why
     * the text could not be kept.
     */
    bool keep( OGRLayerH firstLayer, const QString &firstName, long long rows, Kept &kept, QString &error, bool *fileFailure = nullptr ) const;

    //! The row \a of of the first data set as the second one \a kept holds it, with \a text in the new column.
    OGRFeatureH keptRow( const Kept &kept, OGRFeatureH of, const QString &text ) const;

  private:
    int mField = -1;
    QString mFieldName;
    bool mCanKeep = false;
    QString mTarget;
    GDALDriverH mDriver = nullptr;
    QStringList mDatasetOptions;
    QStringList mLayerOptions;
    QString mLayerName;
    OGRSpatialReferenceH mSrs = nullptr;
    OGRwkbGeometryType mType = wkbUnknown;
    QString mColumnName;
    int mColumn = -1;
};

#endif // VLMCSVGEOMETRYCOLUMN_H
