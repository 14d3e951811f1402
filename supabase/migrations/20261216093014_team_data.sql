-- One row per account holding the planner's whole state record, mirrored from the pages.
-- Row-level security lets a signed-in user read, create and replace only the row whose
-- user_id is their own id; anonymous callers reach no row, and nobody deletes through the API
-- (a row goes away with its account).

create table public.team_data (
  user_id uuid primary key references auth.users (id) on delete cascade,
  data jsonb not null,
  updated_at timestamptz not null default now()
);

comment on table public.team_data is 'Planner state record per account (cloud mirror).';

alter table public.team_data enable row level security;

create policy "team_data_select_own" on public.team_data
  for select to authenticated
  using ((select auth.uid()) = user_id);

create policy "team_data_insert_own" on public.team_data
  for insert to authenticated
  with check ((select auth.uid()) = user_id);

create policy "team_data_update_own" on public.team_data
  for update to authenticated
  using ((select auth.uid()) = user_id)
  with check ((select auth.uid()) = user_id);

grant select, insert, update on table public.team_data to authenticated;
