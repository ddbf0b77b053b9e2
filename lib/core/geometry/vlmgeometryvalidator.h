#ifndef VLMGEOMETRYVALIDATOR_H
#define VLMGEOMETRYVALIDATOR_H

#include "velm_core.h"
#include "vlmgeometry.h"

#include <QThread>
#include <QVector>

#include <atomic>

/**
 * Validates a geometry on its own thread (or in the caller's, through run()) and reports each
 * problem it finds through errorFound(). Deleting a running validator stops it and waits for
 * its thread first.
 */
class VELM_CORE_EXPORT VlmGeometryValidator : public QThread
{
    Q_OBJECT

  public:
    //! Constructor for VlmGeometryValidator.
    explicit VlmGeometryValidator( const VlmGeometry &geometry, QVector<VlmGeometry::Error> *errors = nullptr,
                                   VlmGeometry::ValidationMethod method = VlmGeometry::ValidatorVelmInternal );
    ~VlmGeometryValidator() override;

    void run() override;
    //! Asks a running validation to end early.
    void stop();

    //! Validate geometry and produce a list of geometry errors.
    static void validateGeometry( const VlmGeometry &geometry, QVector<VlmGeometry::Error> &errors,
                                  VlmGeometry::ValidationMethod method = VlmGeometry::ValidatorVelmInternal );

  signals:
    void errorFound( const VlmGeometry::Error &error );

  public slots:
    //! Adds an error to the validator's findings.
    void addError( const VlmGeometry::Error &error );

  private:
    VlmGeometry mGeometry;
    QVector<VlmGeometry::Error> *mErrors = nullptr;
    VlmGeometry::ValidationMethod mMethod;
    std::atomic<bool> mStop { false };
};

#endif // VLMGEOMETRYVALIDATOR_H
