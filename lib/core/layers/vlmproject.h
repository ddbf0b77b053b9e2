#ifndef VLMPROJECT_H
#define VLMPROJECT_H

#include "velm_core.h"
#include "vlmcoordinatetransformcontext.h"

#include <QObject>

/**
 * A project: the layers, settings and reference systems of one map document.
 */
class VELM_CORE_EXPORT VlmProject : public QObject
{
    Q_OBJECT

  public:
    explicit VlmProject( QObject *parent = nullptr );
    ~VlmProject() override;

    //! The datum transforms that the project's coordinate transforms use.
    VlmCoordinateTransformContext transformContext() const;

    void setTransformContext( const VlmCoordinateTransformContext &context );

  signals:
    //! Emitted when the transform context changes.
    void transformContextChanged();

  private:
    VlmCoordinateTransformContext mTransformContext;
};

#endif // VLMPROJECT_H
