#ifndef VLMPROJECT_H
#define VLMPROJECT_H

#include "velm_core.h"
#include "vlmcoordinatetransformcontext.h"
#include "vlmexpressioncontextgenerator.h"

#include <QVariantMap>

#include <QObject>

/**
 * A project: the layers, settings and reference systems of one map document.
 */
class VELM_CORE_EXPORT VlmProject : public QObject, public VlmExpressionContextGenerator
{
    Q_OBJECT

  public:
    explicit VlmProject( QObject *parent = nullptr );
    ~VlmProject() override;

    //! The datum transforms that the project's coordinate transforms use.
    VlmCoordinateTransformContext transformContext() const;

    void setTransformContext( const VlmCoordinateTransformContext &context );

    //! The user-defined variables of the project.
    QVariantMap customVariables() const { return mCustomVariables; }

    //! Replaces the user-defined variables of the project.
    void setCustomVariables( const QVariantMap &variables );

    //! The global and project scopes.
    VlmExpressionContext createExpressionContext() const override;

  signals:
    //! Emitted when the transform context changes.
    void transformContextChanged();

    //! Emitted when the user-defined variables change.
    void customVariablesChanged();

  private:
    VlmCoordinateTransformContext mTransformContext;
    QVariantMap mCustomVariables;
};

#endif // VLMPROJECT_H
