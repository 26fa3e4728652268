SELECT 'racuni' AS tabela, id, datum::text, izdano::text, zig::text, besedilo FROM racuni
UNION ALL SELECT 'postavke računa', id, rok::text, NULL, NULL, NULL FROM "postavke računa"
UNION ALL SELECT 'x;y', id, NULL, kdaj::text, NULL, NULL FROM "x;y"
ORDER BY 1, 2;
