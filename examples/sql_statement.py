"""SQL statements: parse a SELECT, read its tree, collect its columns with a visitor written
in Python, build a WHERE clause node by node, and see how errors are reported.

Run with the build tree on the path: scripts/run examples/sql_statement.py
"""

from velm._core import VlmSQLStatement


class ColumnCollector(VlmSQLStatement.RecursiveVisitor):
    """Collects the column references of a tree, with their tables."""

    def __init__(self):
        super().__init__()
        self.columns = []

    def visit(self, node):
        if isinstance(node, VlmSQLStatement.NodeColumnRef) and not node.star():
            self.columns.append(f"{node.tableName() or '?'}.{node.name()}")
        super().visit(node)  # go on to the node's children


def main():
    statement = VlmSQLStatement(
        "SELECT DISTINCT c.name AS city, count(*) FROM cities AS c "
        "LEFT JOIN countries AS k ON c.country = k.code "
        "WHERE c.population BETWEEN 100000 AND 2000000 AND k.continent IN ('Europe', 'Asia') "
        "ORDER BY city DESC")
    print("parsed:", statement.dump())

    select = statement.rootNode()
    print("tables:", [f"{t.name()} AS {t.alias()}" for t in select.tables()])
    print("joins:", [j.dump() for j in select.joins()])
    print("where:", select.where().dump())

    collector = ColumnCollector()
    statement.acceptVisitor(collector)
    print("columns:", collector.columns)
    print("valid:", statement.doBasicValidationChecks())

    # a new WHERE clause built from nodes; the select takes ownership of it
    where = VlmSQLStatement.NodeBinaryOperator(
        VlmSQLStatement.boOr,
        VlmSQLStatement.NodeBinaryOperator(VlmSQLStatement.boEQ,
                                           VlmSQLStatement.NodeColumnRef("c", "name", False),
                                           VlmSQLStatement.NodeLiteral("Lyon")),
        VlmSQLStatement.NodeUnaryOperator(VlmSQLStatement.uoNot,
                                          VlmSQLStatement.NodeColumnRef("k", "landlocked", False)))
    select.setWhere(where)
    print("rewritten:", select.dump())

    unknown = VlmSQLStatement("SELECT x.a FROM t")
    print("validation:", unknown.doBasicValidationChecks())
    broken = VlmSQLStatement("SELECT a FROM t WHERE a = = 1")
    print("error:", broken.hasParserError(), broken.parserErrorString())


if __name__ == "__main__":
    main()
